#include "platform/settings.h"

#include "platform/drive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace settings {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds passwords: it is made owner-only before anything is written into it.
bool ensureFile(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (f.exists())
        return QFileInfo(path).isFile() && f.setPermissions(kOwnerOnly);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
}

}  // namespace

QString iniPath() { return drive::realPath(QStringLiteral("c:\\windows\\sorvel.ini")); }

QVariant value(const QString& key, const QVariant& defaultValue) {
    const QString path = iniPath();
    if (!QFileInfo(path).isFile())
        return defaultValue;
    // A fresh QSettings each time: the root (and so the file) may change between calls.
    QSettings s(path, QSettings::IniFormat);
    return s.value(key, defaultValue);
}

bool setValue(const QString& key, const QVariant& v) {
    const QString path = iniPath();
    if (!ensureFile(path))
        return false;
    bool ok;
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(key, v);
        s.sync();
        ok = s.status() == QSettings::NoError;
    }
    // The settings writer replaces the file; keep it owner-only whatever it did.
    if (!QFile::setPermissions(path, kOwnerOnly))
        ok = false;
    return ok;
}

}  // namespace settings
