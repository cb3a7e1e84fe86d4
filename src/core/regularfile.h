// Reading a file the user named (a configuration, a spectrum) whole, when it
// is a regular file of a sensible size, without ever blocking on what is
// not one.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace varno {

struct RegularFileRead {
    enum class Outcome {
        Read,        // bytes holds the whole file
        SystemError, // error holds errno (EISDIR for a folder)
        NotRegular,  // a FIFO, a device or a socket, refused before any read
        TooLarge,    // more than the limit, refused as soon as that is known
    };
    Outcome outcome = Outcome::Read;
    int error = 0;
    QByteArray bytes;
    bool ok() const { return outcome == Outcome::Read; }
};

// Only a regular file (or a link to one) is opened: a FIFO would block the
// open until a writer came, a device may never end or may act on being
// opened. The type is checked again on the open descriptor, which cannot
// block (O_NONBLOCK), in case the name was replaced in between; the size
// too, before a byte is read, and again while reading, as the file may grow.
RegularFileRead readRegularFile(const QByteArray& path, std::int64_t maxBytes);

}  // namespace varno
