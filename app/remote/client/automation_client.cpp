/*
 * automation_client.cpp: quillora-remote's automation commands, over the session bus.
 *
 *   dpe_command    one conversion through a dpe instance (notes 1 and 2)
 *   dde_command    one Idde member; the arguments are read by the member's types as the
 *                  interface file gives them; prints the answer when there is one
 *
 * Notes
 *  1. The instance is made, set up, run and released; the progress reports arrive at an object
 *     of ours ("/QUILLORALib/callback", QUILLORALib.ICallback) and are printed "phase percent".
 *     The conversion is called asynchronously without time-out, so reports are printed while it
 *     runs; its reply is taken when the event loop hands it over, after every report the server
 *     sent before it.
 *     With --repeat N the conversion runs N times on the one instance (the later ones append).
 *  2. Exit status: 0 the conversion answered 0; 2 another code (printed "code N"); 3 no server,
 *     a refused call or no answer; 64 usage.
 */
#include "app/remote/client/automation_client.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>

#include "quillora_automation.h"

namespace {

constexpr int EXIT_CODE = 2, EXIT_NO_SERVER = 3, EXIT_USAGE = 64;
const char kCallbackPath[] = "/QUILLORALib/callback";

class Callback : public QDBusVirtualObject {
 public:
  QString introspect(const QString &) const override {
    return QStringLiteral("<interface name=\"QUILLORALib.ICallback\"><method "
                          "name=\"ReportProgressPercentage\"><arg type=\"i\" direction=\"in\"/>"
                          "<arg type=\"i\" direction=\"in\"/></method></interface>");
  }
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
    if (message.member() != QLatin1String("ReportProgressPercentage") ||
        message.signature() != QLatin1String("ii")) {
      return false;
    }
    printf("%d %d\n", message.arguments().at(0).toInt(), message.arguments().at(1).toInt());
    fflush(stdout);
    return true;
  }
};

bool read_int(const char *text, int *out) {
  char *end = nullptr;
  long n = strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < INT_MIN || n > INT_MAX) return false;
  *out = static_cast<int>(n);
  return true;
}

int index_of(const char *text, std::initializer_list<const char *> names) {
  int i = 0;
  for (const char *name : names) {
    if (qstricmp(text, name) == 0) return i;
    ++i;
  }
  return -1;
}

/* One call that must answer; the reply's first value, or nothing with a message. */
bool call(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
          const QString &member, const QList<QVariant> &arguments, QVariant *answer) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
  message.setArguments(arguments);
  QDBusMessage reply = bus.call(message, QDBus::Block, 60000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    fprintf(stderr, "quillora-remote: %s: %s\n", qPrintable(member), qPrintable(reply.errorMessage()));
    return false;
  }
  if (answer != nullptr) *answer = reply.arguments().isEmpty() ? QVariant() : reply.arguments().at(0);
  return true;
}

}  // namespace

int dpe_command(const std::vector<std::string> &args) {
  QString input, output;
  int format = -1, layout = -1, language = 1, rotation = DOC_PROC_Rotation_None, deskew = 0,
      direction = DOC_PROC_TextDirection_LeftToRight, merge = 0, repeat = 1;
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string &key = args[i];
    const char *value = args[i + 1].c_str();
    bool ok = true;
    if (key == "--input") input = QDir::current().absoluteFilePath(QString::fromLocal8Bit(value));
    else if (key == "--output") output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(value));
    else if (key == "--format") ok = (format = index_of(value, {"RTF", "HTM", "TXT", "PDF", "QVD", "QVPDF"})) >= 0;
    else if (key == "--layout") ok = (layout = index_of(value, {"Body", "Flow", "Frame", "TrueLayout"})) >= 0;
    else if (key == "--language") ok = read_int(value, &language);
    else if (key == "--rotation") ok = read_int(value, &rotation);
    else if (key == "--deskew") ok = read_int(value, &deskew);
    else if (key == "--direction") ok = read_int(value, &direction);
    else if (key == "--merge") ok = read_int(value, &merge);
    else if (key == "--repeat") ok = read_int(value, &repeat) && repeat >= 1 && repeat <= 100;
    else ok = false;
    if (!ok) return EXIT_USAGE;
  }
  if (args.size() % 2 != 0 || input.isEmpty() || output.isEmpty() || format < 0 || layout < 0) {
    return EXIT_USAGE;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fprintf(stderr, "quillora-remote: no session bus\n");
    return EXIT_NO_SERVER;
  }
  const QString service = QStringLiteral("Quillora.dpe"), idpe = QStringLiteral("QUILLORALib.Idpe");
  QVariant made;
  if (!call(bus, service, QStringLiteral("/QUILLORALib/dpe"), QStringLiteral("QUILLORALib.ClassFactory"),
            QStringLiteral("CreateInstance"), {}, &made)) {
    return EXIT_NO_SERVER;
  }
  const QString path = qvariant_cast<QDBusObjectPath>(made).path();
  Callback callback;
  bus.registerVirtualObject(QLatin1String(kCallbackPath), &callback);
  QVariant code;
  bool ok = call(bus, service, path, idpe, QStringLiteral("SetProcessingParameters"),
                 {rotation, deskew, 0, 0, language, direction, merge, 0, 0, 0, 0}, &code);
  if (ok && code.toInt() == 0) {
    ok = call(bus, service, path, idpe, QStringLiteral("SetInputFileParameters"), {0, input, 0}, &code);
  }
  if (ok && code.toInt() == 0) {
    ok = call(bus, service, path, idpe, QStringLiteral("SetOutputFileParameters"),
              {format, output, layout}, &code);
  }
  for (int run_number = 0; ok && code.toInt() == 0 && run_number < repeat; ++run_number) {
    // Note 1
    QDBusMessage run = QDBusMessage::createMethodCall(service, path, idpe, QStringLiteral("RunDocProcessingXform"));
    run << QVariant::fromValue(QDBusObjectPath(QLatin1String(kCallbackPath)));
    QDBusPendingCallWatcher watcher(bus.asyncCall(run, INT_MAX));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();
    QDBusPendingReply<int> reply = watcher;
    if (reply.isError()) {
      fprintf(stderr, "quillora-remote: RunDocProcessingXform: %s\n", qPrintable(reply.error().message()));
      ok = false;
    } else {
      code = reply.value();
    }
  }
  call(bus, service, path, QStringLiteral("QUILLORALib.Object"), QStringLiteral("Release"), {}, nullptr);
  bus.unregisterObject(QLatin1String(kCallbackPath));
  if (!ok) return EXIT_NO_SERVER;
  if (code.toInt() != 0) {
    printf("code %d\n", code.toInt());
    return EXIT_CODE;
  }
  return 0;
}

int dde_command(const std::vector<std::string> &args) {
  if (args.empty()) return EXIT_USAGE;
  // The member's argument and answer types, from the interface file.
  const QString xml = QString::fromUtf8(quillora_lib_xml);
  const qsizetype from = xml.indexOf(QLatin1String("<interface name=\"QUILLORALib.Idde\">"));
  const QString body = xml.mid(from, xml.indexOf(QLatin1String("</interface>"), from) - from);
  QRegularExpression method(QStringLiteral("<method name=\"%1\">(.*?)</method>")
                                .arg(QRegularExpression::escape(QString::fromStdString(args[0]))),
                            QRegularExpression::DotMatchesEverythingOption);
  QRegularExpressionMatch found = method.match(body);
  if (from < 0 || !found.hasMatch()) {
    fprintf(stderr, "quillora-remote: Idde has no member %s\n", args[0].c_str());
    return EXIT_USAGE;
  }
  QString in;
  QRegularExpression arg(QStringLiteral("type=\"([a-z])\" direction=\"in\""));
  for (auto it = arg.globalMatch(found.captured(1)); it.hasNext();) in += it.next().captured(1);
  if (in.size() != static_cast<qsizetype>(args.size() - 1)) {
    fprintf(stderr, "quillora-remote: %s takes %lld arguments\n", args[0].c_str(), static_cast<long long>(in.size()));
    return EXIT_USAGE;
  }
  QList<QVariant> values;
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char *text = args[static_cast<size_t>(i) + 1].c_str();
    if (in[i] == QLatin1Char('i')) {
      int n = 0;
      if (!read_int(text, &n)) return EXIT_USAGE;
      values << n;
    } else {
      values << QString::fromLocal8Bit(text);
    }
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  QVariant answer;
  if (!bus.isConnected() ||
      !call(bus, QStringLiteral("Quil70.dde"), QStringLiteral("/QUILLORALib/dde"),
            QStringLiteral("QUILLORALib.Idde"), QString::fromStdString(args[0]), values, &answer)) {
    return EXIT_NO_SERVER;
  }
  if (answer.isValid()) printf("%d\n", answer.toInt());
  return 0;
}
