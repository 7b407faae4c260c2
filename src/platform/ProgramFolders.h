#pragma once

#include <QString>
#include <QStringList>

namespace earsight {

// The folder of the files the program comes with (the tram sound, the fallback
// frame, the demo video) for a program whose executable is in programFolder:
// the data folder beside an installed program's bin folder (share/earsight),
// else, for a program run from its build tree, the source tree's assets.
QString BundledDataFolder(const QString& programFolder);
// The same for this program.
QString BundledDataFolder();

// The first of the candidates that is a folder the user can write in, or that
// can be made: its nearest existing ancestor is a writable folder. The first
// candidate when none is, so that the error names the folder the user expects.
QString FirstWritableFolder(const QStringList& candidates);

}  // namespace earsight
