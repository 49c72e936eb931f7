// automation_probe: a client of the program's automation classes for the bus tests.
//
//   automation_probe instance   a dpe instance: test_inc, GetBuildNumber, a conversion before any
//                               input, wrong argument types, another client's calls refused
//                               (AccessDenied), LockServer(false) without a lock refused, Release,
//                               then the instance gone (UnknownObject)
//   automation_probe leave      makes a dpe instance and ends without releasing it
//   automation_probe introspect prints the introspection of an instance of its own
//   automation_probe queue FILE TEXT...
//                               sends every TEXT at once, in order on one connection, as a
//                               string_command of the class dde; prints a line for each answer
//                               as it arrives: "TEXT ANSWER SIZE", SIZE the bytes FILE holds at
//                               that moment (-1: no such file)
//
// Prints "FAIL: ..." for each check that does not hold; exit status 1 then, else 0.
#include <stdio.h>
#include <string.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

namespace {

// Drives the program's automation classes over the session bus and compares the replies with fixed
// expectations. In the instance run, check counts each mismatch in failures and lets the run go
// on, and that count decides the exit status. Apart from queue, the modes start with create, whose
// object path the later calls use. The steps of the instance run depend on their order: the
// owner's calls come first, then the second client's, and only then Release, after which the old
// path must be dead. The queue mode makes no instance; it sends asynchronous calls and lets the
// event loop collect the answers.
int failures = 0;

// Failures go to stderr, so stdout carries only what a caller may parse: the object path, the
// introspection text or the queue lines.
void check(bool ok, const QString &what) {
  if (!ok) {
    fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    ++failures;
  }
}

// Blocks for up to 60000 ms. A failed call comes back as an error message, so callers look at
// type() or errorName(). The D-Bus type of each argument follows from the type inside its
// QVariant: 41 goes out as an integer, a QString "41" as a string.
QDBusMessage call(QDBusConnection bus, const QString &path, const QString &interface,
                  const QString &member, const QList<QVariant> &arguments = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("Quillora.dpe"), path, interface, member);
  m.setArguments(arguments);
  return bus.call(m, QDBus::Block, 60000);
}

// An error reply or one without arguments gives -9999, which equals none of the values expected
// below (42, 2104, 4, 2), so a failed call cannot pass a check.
int answer(const QDBusMessage &reply) {
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             ? reply.arguments().at(0).toInt()
             : -9999;
}

QString create(QDBusConnection bus) {
  QDBusMessage reply = call(bus, QStringLiteral("/QUILLORALib/dpe"),
                            QStringLiteral("QUILLORALib.ClassFactory"), QStringLiteral("CreateInstance"));
  check(reply.type() == QDBusMessage::ReplyMessage, "CreateInstance: " + reply.errorMessage());
  return reply.arguments().isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
}

// texts must not be empty, because only the last answer ends the event loop; main ensures this by
// asking for argc >= 4.
int queue(QDBusConnection bus, const QString &file, const QStringList &texts) {
  int pending = static_cast<int>(texts.size());
  for (const QString &text : texts) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("Quil70.dde"),
                                                    QStringLiteral("/QUILLORALib/dde"),
                                                    QStringLiteral("QUILLORALib.Idde"),
                                                    QStringLiteral("string_command"));
    m << text;
    // The call returns at once, so all texts are on their way before the first answer is handled.
    // A call that gets no answer in 600000 ms also finishes, with an error, so pending still
    // reaches 0.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, 600000));
    // pending is captured by reference, which holds because exec() below keeps this function's
    // frame alive until the count is 0. file and text are copied, since the loop variable is gone
    // when the answer arrives.
    auto answered = [&pending, file, text](QDBusPendingCallWatcher *w) {
      const QFileInfo info(file);
      const long long size = info.exists() ? static_cast<long long>(info.size()) : -1;
      printf("%s %d %lld\n", qPrintable(text), answer(w->reply()), size);
      // Without the flush, stdout to a pipe or file would be buffered and a reader would not see
      // each line as its answer arrives.
      fflush(stdout);
      w->deleteLater();
      if (--pending == 0) QCoreApplication::quit();
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, answered);
  }
  QCoreApplication::exec();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (argc >= 4 && strcmp(argv[1], "queue") == 0 && bus.isConnected()) {
    QStringList texts;
    for (int i = 3; i < argc; ++i) texts << QString::fromLocal8Bit(argv[i]);
    return queue(bus, QString::fromLocal8Bit(argv[2]), texts);
  }
  if (argc != 2 || !bus.isConnected()) {
    fprintf(stderr, "usage: automation_probe instance|leave|introspect|queue FILE TEXT... "
                    "(inside a session bus)\n");
    return 2;
  }
  const QString idpe = QStringLiteral("QUILLORALib.Idpe");
  const QString path = create(bus);
  if (strcmp(argv[1], "leave") == 0) {
    printf("%s\n", qPrintable(path));
    return failures == 0 ? 0 : 1;
  }
  if (strcmp(argv[1], "introspect") == 0) {
    QDBusMessage reply = call(bus, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                              QStringLiteral("Introspect"));
    check(reply.type() == QDBusMessage::ReplyMessage, "Introspect: " + reply.errorMessage());
    if (!reply.arguments().isEmpty()) printf("%s", qPrintable(reply.arguments().at(0).toString()));
    return failures == 0 ? 0 : 1;
  }
  check(answer(call(bus, path, idpe, QStringLiteral("test_inc"), {41})) == 42, "test_inc(41) is not 42");
  check(answer(call(bus, path, idpe, QStringLiteral("GetBuildNumber"))) == 2104, "GetBuildNumber is not 2104");
  // The argument is wrapped as an object path, since a plain string would have another D-Bus type
  // and test the argument check instead.
  check(answer(call(bus, path, idpe, QStringLiteral("RunDocProcessingXform"),
                    {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))})) == 4,
        "a conversion before any input does not answer 4");

  // Each row is a call by the owner that must fail with exactly the named error. The first row
  // sends the text "41" where 41 was accepted above, so the service has to refuse the type and not
  // convert it.
  const struct {
    const char *member;
    QList<QVariant> arguments;
    const char *error;
  } refusals[] = {
      {"test_inc", {QStringLiteral("41")}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"test_inc", {}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"SetInputFileParameters", {0, 0, 0}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"NoSuchMember", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const auto &r : refusals) {
    QDBusMessage reply = call(bus, path, idpe, QLatin1String(r.member), r.arguments);
    check(reply.errorName() == QLatin1String(r.error),
          QStringLiteral("%1 answered '%2', not %3").arg(r.member, reply.errorName(), r.error));
  }

  // Another client: every call on the instance is refused, also Release.
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
  // The bus tells clients apart by their unique names. Were both connections to share one, the
  // refusals below would say nothing about another client.
  check(other.isConnected() && other.baseService() != bus.baseService(), "no second connection");
  // Both calls are well formed, test_inc with an integer and Release with no arguments on its own
  // interface, so only ownership is left as the reason to refuse them.
  for (const char *member : {"test_inc", "Release"}) {
    const bool release = strcmp(member, "Release") == 0;
    QDBusMessage reply = call(other, path, release ? QStringLiteral("QUILLORALib.Object") : idpe,
                              QLatin1String(member), release ? QList<QVariant>{} : QList<QVariant>{1});
    check(reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"),
          QStringLiteral("another client's %1 answered '%2'").arg(member, reply.errorName()));
  }
  QDBusMessage unlock = call(other, QStringLiteral("/QUILLORALib/dpe"), QStringLiteral("QUILLORALib.ClassFactory"),
                             QStringLiteral("LockServer"), {false});
  check(unlock.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"),
        "LockServer(false) without a lock answered '" + unlock.errorName() + "'");
  // Shows that the refused Release had no effect: the owner's call still reaches the instance and
  // 1 becomes 2.
  check(answer(call(bus, path, idpe, QStringLiteral("test_inc"), {1})) == 2, "the owner lost its instance");

  QDBusMessage released = call(bus, path, QStringLiteral("QUILLORALib.Object"), QStringLiteral("Release"));
  check(released.type() == QDBusMessage::ReplyMessage, "Release: " + released.errorMessage());
  QDBusMessage gone = call(bus, path, idpe, QStringLiteral("test_inc"), {1});
  check(gone.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"),
        "a released instance answered '" + gone.errorName() + "'");
  // The new instance must get a path other than the released one; otherwise a client still holding
  // the old path would reach a stranger's object.
  const QString next = create(bus);
  check(!next.isEmpty() && next != path, "an instance number was reused: " + next);
  call(bus, next, QStringLiteral("QUILLORALib.Object"), QStringLiteral("Release"));
  return failures == 0 ? 0 : 1;
}
