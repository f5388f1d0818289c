#pragma once
// The program's pictures from the Qt resource file: the tray pictures MBOX0..MBOX9, MBOX99,
// MBOX0E, MBOX0W (16, 22, 24 and 32 px), the program's icon MAINICON (16 and 32 px) and the
// message list's envelope ENVELOPE (16 px). Each size is drawn on its own, never scaled.
#include <QIcon>
#include <QString>
#include <QStringList>

// Registers the compiled resource file. The resources live in a static library, whose
// registration code the linker may otherwise drop; every function below calls this itself.
void InitTarvexResources();

// The names of all the pictures.
QStringList TarvexIconNames();

// The picture with the given name, with every size it was drawn in; a null icon for an
// unknown name.
QIcon TarvexIcon(const QString& Name);

// The resource paths of the picture's files (":/icons/<Name>/<size>.png"), smallest first.
QStringList TarvexIconFiles(const QString& Name);
