/*
 * Puts a Unix-domain socket where the print system's would be and serves it from a poll loop on a
 * second thread, treating clients as the chosen behaviour says. The constructor sets up the socket
 * and a wake-up pipe, points CUPS_SERVER at the socket and starts the thread last; the destructor
 * wakes the thread, joins it, closes the descriptors and restores the variable. The client list,
 * the drip deadline and the answered-once flag are locals of serve() handed to its helpers, so
 * they need no lock.
 */
#include "support/MuteCups.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vennamor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDripEvery = std::chrono::milliseconds(1000);
constexpr auto kFastDripEvery = std::chrono::milliseconds(10);
// An answer that begins like a print system's and never gets past its headers.
constexpr char kDripStart[] = "HTTP/1.1 200 OK\r\n";
constexpr char kDripLine[] = "X-Wait: on\r\n";
// What an SSH server says first.
constexpr char kGreeting[] = "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n";

QByteArray DripByte(qsizetype at)
{
    const qsizetype start = qsizetype(sizeof kDripStart) - 1;
    if (at < start)
        return QByteArray(1, kDripStart[at]);
    return QByteArray(1, kDripLine[(at - start) % qsizetype(sizeof kDripLine - 1)]);
}

// send() may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns writing
// to a closed connection into an error instead of a SIGPIPE, which would end the test program. An
// error ends the sending without a report.
void Send(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

QByteArray HttpAnswer(const QByteArray& type, const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A print system's "successful-ok" to the IPP request `request`, with only the
// attributes every answer carries.
QByteArray IppAnswer(const QByteArray& request)
{
    // The length is given because the bytes hold zeros, at which a plain C string would end.
    QByteArray body("\x02\x00\x00\x00", 4);
    // Bytes 4 to 7 of an IPP request are its id, which the answer must repeat. A body shorter than
    // 8 bytes has none, and 1 stands in.
    body += request.size() >= 8 ? request.mid(4, 4) : QByteArray("\x00\x00\x00\x01", 4);
    body += '\x01';
    // Lengths are two bytes, high byte first: the 18 characters of "attributes-charset" are
    // written as 0x00 0x12.
    const auto attribute = [&body](char tag, const QByteArray& name, const QByteArray& value) {
        body += tag;
        body += char(name.size() >> 8);
        body += char(name.size() & 0xff);
        body += name;
        body += char(value.size() >> 8);
        body += char(value.size() & 0xff);
        body += value;
    };
    attribute('\x47', "attributes-charset", "utf-8");
    attribute('\x48', "attributes-natural-language", "en");
    body += '\x03';
    return HttpAnswer("application/ipp", body);
}

// `in` holds what came since the last answer, `continued` belongs to the request being read, and
// `dripped` is the next position for DripByte(). The struct does not close `fd`; serve() does.
struct Client {
    int fd = -1;
    QByteArray in;
    bool continued = false;
    qsizetype dripped = 0;
};

// The body of the request in `in` once all of it is there; null before.
QByteArray FullBody(const QByteArray& in)
{
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (end < 0)
        return {};
    const QByteArray head = in.left(end).toLower();
    const QByteArray body = in.mid(end + 4);
    const qsizetype field = head.indexOf("\r\ncontent-length:");
    // Without a length, whatever has come counts as the body. An empty body is returned as ""
    // since a null one tells the caller to wait.
    if (field < 0)
        return body.isEmpty() ? QByteArray("") : body;
    const qsizetype eol = head.indexOf("\r\n", field + 2);
    // 17 is the length of "\r\ncontent-length:". The head is cut before its last line break, so a
    // field in the last line has no `eol` and is read to the end.
    const qsizetype length = head.mid(field + 17, eol < 0 ? -1 : eol - field - 17).trimmed().toLongLong();
    return body.size() >= length ? body.left(length) : QByteArray();
}

}  // namespace

MuteCups::MuteCups(Behaviour behaviour) : mBehaviour(behaviour)
{
    if (!mDir.isValid()) {
        mError = QStringLiteral("no folder for the socket: ") + mDir.errorString();
        return;
    }
    mPath = mDir.filePath(QStringLiteral("cups.sock"));
    const QByteArray path = QFile::encodeName(mPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero after the path needs room too: in an array of 108 bytes a path of 107 still fits.
    if (size_t(path.size()) >= sizeof address.sun_path) {
        mError = QStringLiteral("the socket's path is too long: ") + mPath;
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 || ::pipe2(mWake, O_CLOEXEC) != 0) {
        // errno is read before close(), which may change it.
        mError = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Set only once everything has succeeded: the destructor takes it as the sign that CUPS_SERVER
    // was changed.
    mListen = fd;
    mHadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    mOldServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", path);
    mThread = std::thread([this] { serve(); });
}

MuteCups::~MuteCups()
{
    if (mThread.joinable()) {
        [[maybe_unused]] const ssize_t written = ::write(mWake[1], "x", 1);
        // The descriptors may be closed only after the join, as the thread polls them until then.
        mThread.join();
    }
    for (int fd : {mListen, mWake[0], mWake[1]})
        if (fd >= 0)
            ::close(fd);
    if (mListen >= 0) {
        if (mHadServer)
            qputenv("CUPS_SERVER", mOldServer);
        else
            qunsetenv("CUPS_SERVER");
    }
}

namespace {

// Reads what a client sent; false when it has gone. `answeredOnce` is shared by all
// clients of one server.
bool ReadAndAnswer(Client& c, MuteCups::Behaviour behaviour, bool& answeredOnce)
{
    using Behaviour = MuteCups::Behaviour;
    char buffer[4096];
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    c.in.append(buffer, n);
    const bool answers =
        behaviour == Behaviour::WebPage || (behaviour == Behaviour::AnswersOnlyOnce && !answeredOnce);
    if (!answers)
        return true;
    // A client that sends this header may hold its body back until it is told to go on; it is told
    // once per request.
    if (!c.continued && c.in.contains("\r\n\r\n") && c.in.toLower().contains("expect: 100-continue")) {
        Send(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
        c.continued = true;
    }
    const QByteArray body = FullBody(c.in);
    if (body.isNull())
        return true;
    if (behaviour == Behaviour::WebPage) {
        Send(c.fd, HttpAnswer("text/html", "<html><body><p>Welcome.</p></body></html>\n"));
    } else {
        Send(c.fd, IppAnswer(body));
        answeredOnce = true;
    }
    // The connection stays open, so the next request on it starts from an empty buffer.
    c.in.clear();
    c.continued = false;
    return true;
}

// Takes a new client in; false when there was none after all.
bool AcceptClient(int listenFd, MuteCups::Behaviour behaviour, std::vector<Client>& clients,
                  Clock::time_point& nextDrip)
{
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    if (behaviour == MuteCups::Behaviour::Greeting)
        Send(fd, kGreeting);
    // While nobody is connected the deadline falls behind. Without this, five idle seconds of the
    // slow drip would be made up for by a burst of about five bytes.
    if (clients.empty())
        nextDrip = Clock::now();
    Client client;
    client.fd = fd;
    clients.push_back(client);
    return true;
}

}  // namespace

void MuteCups::serve()
{
    std::vector<Client> clients;
    bool answeredOnce = false;
    Clock::time_point nextDrip = Clock::now();
    const bool drips = mBehaviour == Behaviour::Drip || mBehaviour == Behaviour::FastDrip;
    for (;;) {
        // Built anew each round: the pipe is entry 0, the listening socket entry 1, and client i
        // entry i + 2.
        std::vector<pollfd> fds{{mWake[0], POLLIN, 0}, {mListen, POLLIN, 0}};
        for (const Client& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        int timeout = -1;
        if (drips && !clients.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextDrip - Clock::now());
            // A deadline already past must give 0, since poll() takes a negative timeout as
            // waiting without end.
            timeout = int(std::max<qint64>(0, wait.count()));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        // Newest first, so that erasing keeps the indices of the rest.
        for (size_t i = clients.size(); i-- > 0;) {
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) &&
                !ReadAndAnswer(clients[i], mBehaviour, answeredOnce)) {
                ::close(clients[i].fd);
                clients.erase(clients.begin() + qsizetype(i));
            }
        }
        // Done after the loop over the clients, because a client taken in now has no entry in
        // `fds` yet.
        if ((fds[1].revents & POLLIN) && AcceptClient(mListen, mBehaviour, clients, nextDrip))
            ++mConnections;
        if (drips && Clock::now() >= nextDrip) {
            for (Client& c : clients)
                Send(c.fd, DripByte(c.dripped++));
            // Counted from the old deadline, not from now, so that late wake-ups do not slow the
            // drip down.
            nextDrip += mBehaviour == Behaviour::Drip ? kDripEvery : kFastDripEvery;
        }
    }
    for (const Client& c : clients)
        ::close(c.fd);
}

}  // namespace vennamor
