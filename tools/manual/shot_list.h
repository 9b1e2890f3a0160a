#pragma once
// The list of the manual's pictures: one shot per line,
//   name | window | state,state | control control ...
// Blank lines and lines starting with '#' are skipped. A state or control
// list may be "-" for none.

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace manual {

struct Shot {
    QString name;         // file name of the picture, without ".png"
    QString window;       // key of the window (see window_tour.h)
    QStringList states;   // in the order they are reached
    QStringList controls; // objectNames; the n-th gets marker n
    int line = 0;         // in the list file, for messages
};

// A line that does not follow the form, a name used twice or a bad name.
class ShotListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the list; throws ShotListError naming the line.
std::vector<Shot> parseShotList(const QString& text);

// Reads and parses the list file; throws ShotListError when it cannot be read.
std::vector<Shot> readShotList(const QString& path);

}  // namespace manual
