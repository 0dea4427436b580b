#pragma once
// One running instance per user and data folder. The first instance listens
// on a local socket; a later start hands its command-line file over and
// ends. The message is the old hand-over record: dwData (uint32, little
// endian), cbData (uint32) and cbData bytes of path with a closing NUL. The
// receiver answers one byte once it has finished opening the file, so the
// sender ends only after that.

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::ui {

// "Ondrel-<uid>-<hash of the data folder>": instances with different data
// folders never see each other.
QString SingleInstanceServerName(const std::string& dataFolder);

// The hand-over record of a path.
QByteArray EncodeHandOver(unsigned dwData, const std::string& path);
// Decodes a complete record from the front of buffer and removes it;
// nullopt when more bytes are needed. A record that cannot be valid
// (oversized, no closing NUL) sets `bad`.
std::optional<std::pair<unsigned, std::string>> DecodeHandOver(QByteArray& buffer, bool& bad);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(unsigned dwData, const std::string& path)>;

    enum class Role { First, HandedOver, Failed };

    // Either becomes the first instance (listening) or finds the running one
    // and, when path is given, hands it over and waits until it is opened.
    static std::unique_ptr<SingleInstance> Start(const QString& serverName, const std::optional<std::string>& path,
                                                 Role& role, QString* error = nullptr);

    // Messages go to receiver; those that came earlier are delivered now.
    void SetReceiver(Receiver receiver);

private:
    explicit SingleInstance(QObject* parent = nullptr);
    void onConnection();
    void onReadyRead(QLocalSocket* socket);

    QLocalServer server_;
    Receiver receiver_;
    std::vector<std::pair<QPointer<QLocalSocket>, std::pair<unsigned, std::string>>> pending_;
};

} // namespace ondrel::ui
