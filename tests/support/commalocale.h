// A locale whose decimal separator is a comma, for tests of what must not
// follow the locale.
#pragma once

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace varno::testsupport {

// A locale whose decimal separator is a comma, in the C library and in Qt.
// The C library's comes from the installed German locale or, where none is
// installed, from a comma-only locale compiled into a temporary folder from
// files written there, so that a minimal machine runs the test too.
class CommaLocale {
public:
    CommaLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
                return;
        if (!dir_.isValid())
            return;
        QFile source(dir_.filePath(QStringLiteral("comma")));
        if (!source.open(QIODevice::WriteOnly))
            return;
        source.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        source.close();
        // The character map is written here too: the system's maps come with
        // the locales package, which a minimal machine lacks.
        QFile charmap(dir_.filePath(QStringLiteral("ascii")));
        if (!charmap.open(QIODevice::WriteOnly))
            return;
        charmap.write("<code_set_name> TEST-ASCII\n<escape_char> /\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n");
        for (int c = 0; c < 128; ++c) {
            char line[32];
            std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
            charmap.write(line);
        }
        charmap.write("END CHARMAP\n");
        charmap.close();
        QProcess localedef;  // its warnings about the categories left out are expected
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(), QStringLiteral("-f"),
                         charmap.fileName(), dir_.filePath(QStringLiteral("xx_XX"))});
        localedef.waitForFinished();
        ::setenv("LOCPATH", QFile::encodeName(dir_.path()).constData(), 1);
        std::setlocale(LC_NUMERIC, "xx_XX");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    static bool commaInCLibrary() { return std::localeconv()->decimal_point[0] == ','; }

private:
    QTemporaryDir dir_;
};

}  // namespace varno::testsupport
