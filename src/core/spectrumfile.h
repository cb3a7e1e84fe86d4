// Spectra read back from files: the program's own text and CSV exports, the
// plain column text other programs write (a spectrum per column, or a
// spectrum per row under a header of wavelengths) and the CGATS spectral
// files of colour-management tools, refused with a message that names the
// file and the line when they cannot be drawn; and what the graph
// needs to lay such a spectrum over the live one (its values on the strip's
// columns, intensities brought to the live wave's range).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace varno {

// One value of a file's column; empty where the file leaves the cell empty
// (the CSV export writes nothing where a value is undefined or not stored).
using SpectrumValue = std::optional<double>;

struct SpectrumFileColumn {
    // What the program calls the column: for its own exports "blue",
    // "green", "red", "mean", "max", "filtered" and, from the CSV export,
    // "dark", "blank", "transmittance", "absorbance"; for other files
    // "intensity", then "intensity 2", "intensity 3" ... in the file's order.
    QString name;
    // What the file's header calls it ("Intensity (a.u.)"); the name when
    // the file has no header. A spectrum of a file with one per row or per
    // CGATS set: the row's or the set's label ("Apple", "time_s 12"), else
    // "Row 3" or "Set 3".
    QString heading;
    std::vector<SpectrumValue> values;  // one per row, as wavelengths
    // A further column the header names as wavelengths ("published_nm"):
    // offered as data, but on a scale of its own, so that its hundreds of
    // nm do not shrink the file's intensities.
    bool ownScale = false;
};

struct SpectrumFile {
    enum class Kind {
        TextExport,  // the program's tab-separated text export
        CsvExport,   // the program's CSV export
        Other,       // columns of numbers from anywhere else
    };
    Kind kind = Kind::Other;
    QString fileName;               // without its folder
    // nm, rising strictly; a file written from red to blue is turned round.
    std::vector<double> wavelengths;
    std::vector<SpectrumFileColumn> columns;
    // Of another program's file, the column drawn (an index into columns):
    // the first, or the last row of a file with a spectrum per row, the
    // newest in a recording; the user may choose another.
    int drawnColumn = 0;

    // The column of that name, or nullptr.
    const SpectrumFileColumn* column(const QString& name) const;
};

struct SpectrumFileResult {
    SpectrumFile spectrum;  // empty unless ok()
    QString error;          // the user's message, empty when read
    int line = 0;           // the line the message names; 0: the file as a whole
    bool ok() const { return error.isEmpty(); }
};

// The largest file read: a spectrum of a few thousand rows is some hundred
// kilobytes, so anything near this is not one.
constexpr std::int64_t maxSpectrumFileSize = 8 * 1024 * 1024;
// More columns than any spectrometer file holds; keeps the memory a hostile
// file of short fields could ask for small. A file with a spectrum per row
// or per CGATS set holds at most as many spectra.
constexpr int maxSpectrumFileColumns = 4096;

// Reads the file. Only a regular file (or a link to one) is opened, without
// blocking, and its size is checked before anything is read: a FIFO, a
// device, a socket, a folder or a file larger than maxSpectrumFileSize is
// refused at once. Nothing is written.
SpectrumFileResult readSpectrumFile(const QString& fileName);

// The text of a file as readSpectrumFile understands it; fileName is only
// used in the result and in messages.
//
// Lines end in LF, CR LF or CR. Blank lines and lines starting with '#' or
// ';' are comments. The first line of two or more numbers is the first row,
// and it decides how fields are separated: by semicolons if it holds one,
// else by tabs if it holds one, else by commas if it holds one, else by runs
// of spaces. A comma inside a number is its decimal point only where fields
// are separated by semicolons or tabs. Text lines before the first row are
// the file's preamble; the nearest line above the first row, text or
// comment, that splits into as many fields as the rows (and is not a
// commented-out row) is the header.
// After the first row every line that is not a comment must be a row of as
// many fields, each a number or, except in the wavelength column and in
// files separated by spaces, empty. Numbers are read with a point as decimal
// separator whatever the locale; NaN, infinities and numbers beyond a double
// are refused.
//
// The wavelength column is the first the header calls "nm", "wavelength"
// (with or without a unit), "lambda", "wl" or anything in nm ("true_nm",
// "peak (nm)"); without such a name the first column, unless the header
// calls that one a pixel or an index. Columns a header calls "px", "pixel",
// "index" (or, as the whole heading, "column" or "row") are left out, and so
// are columns of another program's file without a single number. Further
// columns named as wavelengths are data on a scale of their own.
// Wavelengths that fall from row to row are turned round; wavelengths that
// rise and fall are refused at the row that turns.
//
// A file with a spectrum per row: a header of label fields (a name, a time;
// at least one named, none named as wavelengths) and three or more
// wavelengths rising or falling strictly, found before the first row, with
// rows of as many fields below it; or a first row of three or more such
// wavelengths (after empty fields) where the columns below do not read as a
// spectrum. Each row is a spectrum, its labels its heading.
//
// A CGATS file (a BEGIN_DATA_FORMAT line): each set of the first table with
// spectral fields is a spectrum.
SpectrumFileResult parseSpectrumText(const QByteArray& bytes, const QString& fileName);

// ------------------------------------------------------ on the graph's scale --

// The file's column at each strip column, from that column's wavelength:
// linear in wavelength between the two rows around it; empty outside the
// file's wavelength range (nothing is extrapolated) and where either row
// around it is empty. wavelengths must rise strictly, as a read file's do.
std::vector<SpectrumValue> resampleOntoColumns(const std::vector<double>& wavelengths,
                                               const std::vector<SpectrumValue>& values,
                                               const std::vector<double>& columnWavelengths);

// How a file's intensities are brought to the live wave's 0 … 255: values
// that already lie in it are kept as they are; otherwise the range from the
// smaller of 0 and the lowest value to the larger of 255 and the highest
// value is mapped linearly onto 0 … 255 (a 16-bit camera's 0 … 65535 onto
// 0 … 255, a dark-subtracted export's small negatives onto a range barely
// changed). Proportions above the range's bottom are kept.
struct IntensityScale {
    double low = 0.0;
    double high = 255.0;

    bool keepsValues() const { return low == 0.0 && high == 255.0; }
    // In halves, so that no difference of two finite values overflows.
    double apply(double value) const
    {
        return keepsValues() ? value : (value / 2 - low / 2) / (high / 2 - low / 2) * 255.0;
    }
};

// The scale for the given values (empty values ignored); one scale for
// several columns comes from their values together.
IntensityScale intensityScaleOf(const std::vector<SpectrumValue>& values);
IntensityScale intensityScaleOfColumns(const std::vector<const std::vector<SpectrumValue>*>& columns);

// values with the scale applied (empty ones stay empty).
std::vector<SpectrumValue> normalisedIntensity(const std::vector<SpectrumValue>& values);

}  // namespace varno
