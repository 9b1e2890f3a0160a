/*
 * Turns the text of the shot list into Shot records, checking each line as it goes. At the first
 * fault it throws ShotListError with the 1-based line number. readShotList reads a file as UTF-8
 * and hands its text to parseShotList. Names must be unique across the whole list, tracked in a
 * set as lines are accepted.
 */
#include "manual/shot_list.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace manual {

namespace {

// Trims the field; empty or "-" gives an empty list. Otherwise it is split on the separator with
// empty parts dropped, so "a , b" with the comma rule gives a and b.
QStringList listOf(const QString& field, const QRegularExpression& separator) {
    const QString t = field.trimmed();
    if (t.isEmpty() || t == "-") return {};
    return t.split(separator, Qt::SkipEmptyParts);
}

}  // namespace

std::vector<Shot> parseShotList(const QString& text) {
    // Shot names are lowercase letters and digits in parts joined by single hyphens: "main-window"
    // passes, while "Main" or "a--b" fails. Control names must be identifiers.
    static const QRegularExpression nameRule("^[a-z0-9]+(-[a-z0-9]+)*$");
    static const QRegularExpression objectNameRule("^[A-Za-z_][A-Za-z0-9_]*$");
    static const QRegularExpression commas("\\s*,\\s*");
    static const QRegularExpression spaces("\\s+");
    std::vector<Shot> shots;
    QSet<QString> names;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int number = i + 1;
        // fail throws, so nothing after a failed check runs for that line.
        auto fail = [number](const QString& why) {
            throw ShotListError(QString("line %1: %2").arg(number).arg(why).toStdString());
        };
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList fields = line.split('|');
        // A fifth '|' anywhere in the line is an error rather than part of the last field.
        if (fields.size() != 4) fail("expected 4 fields separated by |, found " + QString::number(fields.size()));
        Shot s;
        s.line = number;
        s.name = fields[0].trimmed();
        s.window = fields[1].trimmed();
        s.states = listOf(fields[2], commas);
        s.controls = listOf(fields[3], spaces);
        if (!nameRule.match(s.name).hasMatch()) fail("bad shot name \"" + s.name + "\"");
        if (names.contains(s.name)) fail("shot \"" + s.name + "\" is listed twice");
        if (s.window.isEmpty()) fail("shot \"" + s.name + "\" names no window");
        for (const QString& c : s.controls)
            if (!objectNameRule.match(c).hasMatch()) fail("bad control name \"" + c + "\"");
        // The count is checked before duplicates are removed. removeDuplicates returns how many it
        // dropped, so any drop fails the line.
        if (s.controls.size() > 20) fail("more than 20 marked controls");
        if (s.controls.removeDuplicates() > 0) fail("a control is marked twice in \"" + s.name + "\"");
        // States are not checked and may repeat.
        names.insert(s.name);
        shots.push_back(s);
    }
    return shots;
}

std::vector<Shot> readShotList(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw ShotListError(("cannot read " + path).toStdString());
    return parseShotList(QString::fromUtf8(f.readAll()));
}

}  // namespace manual
