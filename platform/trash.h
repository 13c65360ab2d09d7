#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <sys/types.h>
#include <unordered_map>

// Moving files to the trash that Linux file managers and trash-cli show and
// restore (the freedesktop.org trash layout). Files are only ever renamed into
// a trash on their own device: never copied, never deleted for good.

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
QByteArray homeTrashPath();

// Every byte outside A-Za-z0-9-._~/ as %XX.
QByteArray percentEncodePath(const QByteArray &path);

// "IMG_2.CR2", attempt 2 -> "IMG_2.2.CR2": the number goes before the extension.
QByteArray numberedTrashName(const QByteArray &name, int attempt);

struct TrashOutcome {
    bool moved = false;
    QString reason;         // why not, in the user's words
    QByteArray trashedName; // the name under files/ and info/
};

// A trash folder in use: where it is and the two folders opened in it.
struct TrashCan {
    QByteArray path;   // the trash folder (holding files/ and info/)
    QByteArray topdir; // the volume's top folder; empty for the home trash
    int filesFd = -1;
    int infoFd = -1;
    ~TrashCan();
};

// One removal request. Each device's trash is found, checked and opened once
// for the whole request, however many files go there.
class TrashRequest
{
public:
    explicit TrashRequest(QByteArray homeTrash = homeTrashPath());
    ~TrashRequest();
    TrashRequest(const TrashRequest &) = delete;
    TrashRequest &operator=(const TrashRequest &) = delete;

    // The trash an absolute path would go to, or null with the reason.
    const TrashCan *trashFor(const QByteArray &path, QString *reason);

    TrashOutcome moveToTrash(const QByteArray &path);

private:
    struct Folder {
        dev_t device = 0;
        QByteArray canonical;
        QString error;
    };
    struct Device {
        std::unique_ptr<TrashCan> can;
        QString error;
    };

    const Folder &folderOf(const QByteArray &folder);
    Device resolveDevice(dev_t device, const QByteArray &canonicalFolder);
    std::unique_ptr<TrashCan> openCan(const QByteArray &trashDir, const QByteArray &topdir,
                                      QString *reason);

    QByteArray m_homeTrash;
    bool m_homeReady = false;
    dev_t m_homeDevice = 0;
    QString m_homeError;
    QHash<QByteArray, Folder> m_folders;
    std::unordered_map<dev_t, Device> m_devices;
};
