/*
 * automation_server.cpp: the server's lock count and idle round, and the class objects on the
 * bus (notes in automation_server.h).
 *
 *   server_lock, server_unlock, server_lock_count, set_idle_handler, automation_object_existed
 *   idle_round_ms      the round's length (QUILLORA_IDLE_ROUND_MS or IDLE_ROUND_MS)
 *   ClassObject        one class: a virtual object at the class path and every path under it
 *     handle_factory       CreateInstance, LockServer
 *     handle_instance      Release and the class interface, for the owner only
 *     owner_left           releases what a departed owner held
 *   hold_call, carry_out_held_calls, drop_held_calls
 *                      the calls kept while the gate is shut (note 5 of the header)
 *   register_classes, revoke_classes, set_call_gate
 */
#include "platform/automation/automation_server.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QLoggingCategory>
#include <QTimer>

// The server's traces, shown with QT_LOGGING_RULES="quillora.server.debug=true".
Q_LOGGING_CATEGORY(server_trace, "quillora.server", QtWarningMsg)

namespace quillora::automation {

namespace {

// Serves class objects over D-Bus and runs the idle handler once the shared lock count has stayed
// at 0 for a whole round. A call enters handleMessage, is either queued by hold_call or passed to
// dispatch, and ends at the factory, the default instance or a numbered instance, where carry_out
// runs class methods and sends the answer. Each recorded instance, LockServer lock and queued call
// stands for one count, so code that removes such an entry must also call server_unlock. The
// globals have no mutex and rely on the main thread. revoke_classes must run before classes can be
// registered again.
int lock_count = 0;
bool ever_locked = false;
std::function<void()> idle_handler;
QTimer *idle_timer = nullptr;

const char kFactory[] = "QUILLORALib.ClassFactory";
const char kTypeLibrary[] = "QUILLORALib.TypeLibrary";
const char kObject[] = "QUILLORALib.Object";
const char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
const char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
const char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
const char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

/* Note 3 of the header */
void idle_round_ended() {
  qCDebug(server_trace, "Timed out");
  // Taking a lock does not stop a running timer, so the count is looked at here. If a client
  // creates an instance during the round, the count is 1 at the timeout and nothing happens; the
  // next release to 0 starts a full round.
  if (lock_count != 0 || !idle_handler) return;
  qCDebug(server_trace, "Sending WM_QUIT ...");
  idle_handler();
}

// The timer is made at the first release to 0 and reused for later rounds. revoke_classes deletes
// it, and a later release to 0 would make a new one.
void start_idle_round() {
  if (idle_timer == nullptr) {
    idle_timer = new QTimer;
    idle_timer->setSingleShot(true);
    idle_timer->setInterval(idle_round_ms());
    QObject::connect(idle_timer, &QTimer::timeout, idle_round_ended);
  }
  idle_timer->start();  // restarts a running round
}

class ClassObject;
bool hold_call(ClassObject *object, const QDBusMessage &message, const QDBusConnection &connection);
void drop_held_calls(const ClassObject *object);

// The owner is the creator's unique bus name, compared with the sender of each call to the
// instance. The pointer is shared so that erasing the entry does not destroy an object on which a
// call is still running.
struct Instance {
  QString owner;
  std::shared_ptr<void> object;
};

class ClassObject : public QDBusVirtualObject {
 public:
  ClassObject(QDBusConnection connection, AutomationClass entry)
      : connection_(connection), entry_(std::move(entry)),
        watcher_(QString(), connection, QDBusServiceWatcher::WatchForUnregistration) {
    // The default instance is made with the class and takes no server lock, so its existence alone
    // does not hold off the idle round.
    if (entry_.default_instance) default_object_ = entry_.create();
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered,
                     [this](const QString &name) { owner_left(name); });
  }

  ~ClassObject() override {
    // Queued calls point at this object without owning it, so they must be answered and removed
    // before it goes.
    drop_held_calls(this);
    release_everything();
  }

  const AutomationClass &entry() const { return entry_; }

  // The class path lists one child node for each live instance: with 1 and 3 alive, the nodes are
  // "1" and "3". A path that names no live instance gives an empty text.
  QString introspect(const QString &path) const override {
    QString xml;
    if (path == entry_.path) {
      xml = QStringLiteral("<interface name=\"%1\"/>\n<interface name=\"%2\">"
                           "<method name=\"CreateInstance\"><arg name=\"instance\" type=\"o\" "
                           "direction=\"out\"/></method><method name=\"LockServer\"><arg "
                           "name=\"lock\" type=\"b\" direction=\"in\"/></method></interface>\n")
                .arg(QLatin1String(kTypeLibrary), QLatin1String(kFactory));
      if (entry_.default_instance) xml += entry_.interface_xml;
      for (const auto &entry : instances_) xml += QStringLiteral("<node name=\"%1\"/>").arg(entry.first);
    } else if (instance_number(path) > 0 && instances_.count(instance_number(path)) != 0) {
      xml = entry_.interface_xml +
            QStringLiteral("<interface name=\"%1\"><method name=\"Release\"/></interface>\n")
                .arg(QLatin1String(kObject));
    }
    return xml;
  }

  // True tells QtDBus that the message has been taken, even if the answer is an error or is sent
  // later from the queue. Messages other than method calls are left to QtDBus.
  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
        message.member() == QLatin1String("Introspect")) {
      const QString xml =
          QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection "
                         "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
                         "<node>\n<interface name=\"org.freedesktop.DBus.Introspectable\"><method "
                         "name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/>"
                         "</method></interface>\n%1</node>\n")
              .arg(introspect(message.path()));
      connection.send(message.createReply(xml));
      return true;
    }
    if (!hold_call(this, message, connection)) dispatch(message, connection);
    return true;
  }

  // Held calls come through here too, so the path is looked up when the call runs, not when it
  // arrives. A call held for an instance that has been released meanwhile is answered
  // UnknownObject.
  void dispatch(const QDBusMessage &message, const QDBusConnection &connection) {
    if (message.path() == entry_.path) {
      handle_factory(message, connection);
    } else {
      handle_instance(message, connection);
    }
  }

  static void error(const QDBusConnection &connection, const QDBusMessage &message,
                    const char *name, const QString &text) {
    connection.send(message.createErrorReply(QLatin1String(name), text));
  }

 private:
  /* n of "<path>/<n>", or 0. */
  int instance_number(const QString &path) const {
    const QString prefix = entry_.path + QLatin1Char('/');
    if (!path.startsWith(prefix)) return 0;
    bool ok = false;
    int n = path.mid(prefix.size()).toInt(&ok);
    // Comparing with the number written back accepts one spelling per instance: "7" gives 7, while
    // "07" and "+7" give 0. "7/x" fails in toInt and also gives 0.
    return ok && n > 0 && QString::number(n) == path.mid(prefix.size()) ? n : 0;
  }

  bool is(const QDBusMessage &message, const char *interface) const {
    return message.interface() == QLatin1String(interface);
  }

  /* An empty interface name is allowed on the bus: the class interface is meant. */
  bool class_interface(const QDBusMessage &message) const {
    return message.interface().isEmpty() || message.interface() == entry_.interface_name;
  }

  void handle_factory(const QDBusMessage &message, const QDBusConnection &connection) {
    const QString sender = message.service();
    if (is(message, kFactory) && message.member() == QLatin1String("CreateInstance")) {
      if (!message.signature().isEmpty()) return error(connection, message, kInvalidArgs, "no arguments");
      // Counting up first makes the first instance 1, which leaves 0 free as instance_number's
      // answer for a path without an instance.
      const int n = ++last_number_;
      instances_[n] = Instance{sender, entry_.create()};
      server_lock();
      // The entry and its lock must exist before this, because watch calls owner_left at once if
      // the client has already gone. In the other order nothing would remove the entry afterwards,
      // and its lock would keep the server from going idle.
      watch(sender);
      connection.send(message.createReply(
          QVariant::fromValue(QDBusObjectPath(entry_.path + QLatin1Char('/') + QString::number(n)))));
      return;
    }
    if (is(message, kFactory) && message.member() == QLatin1String("LockServer")) {
      if (message.signature() != QLatin1String("b")) {
        return error(connection, message, kInvalidArgs, "LockServer takes one boolean");
      }
      if (message.arguments().at(0).toBool()) {
        ++server_locks_[sender];
        server_lock();
        watch(sender);
      } else {
        auto held = server_locks_.find(sender);
        if (held == server_locks_.end() || held->second == 0) {
          return error(connection, message, kInvalidArgs, "the caller holds no lock");
        }
        // Locks are counted per client. After two LockServer(true) calls the entry is 2; the first
        // false leaves 1, the second erases the entry and a third is refused.
        if (--held->second == 0) server_locks_.erase(held);
        server_unlock();
      }
      connection.send(message.createReply());
      return;
    }
    // The factory methods above need their interface named. A CreateInstance sent with an empty
    // interface name therefore comes here and goes to the class's own call function if there is a
    // default instance.
    if (entry_.default_instance && class_interface(message)) {
      server_lock();
      std::shared_ptr<void> keep = default_object_;
      carry_out(keep.get(), message, connection);
      server_unlock();
      return;
    }
    error(connection, message, kUnknownMethod, "no such method here");
  }

  void handle_instance(const QDBusMessage &message, const QDBusConnection &connection) {
    auto found = instances_.find(instance_number(message.path()));
    if (found == instances_.end()) return error(connection, message, kUnknownObject, "no such instance");
    if (found->second.owner != message.service()) {
      return error(connection, message, kAccessDenied, "the instance belongs to another client");
    }
    if (is(message, kObject) && message.member() == QLatin1String("Release")) {
      if (!message.signature().isEmpty()) return error(connection, message, kInvalidArgs, "no arguments");
      // With the entry gone, a second Release finds no instance and gets UnknownObject, so the
      // instance's lock is given back only once.
      instances_.erase(found);
      server_unlock();
      connection.send(message.createReply());
      return;
    }
    if (!class_interface(message)) return error(connection, message, kUnknownMethod, "no such method here");
    std::shared_ptr<void> keep = found->second.object;  // note 4 of the header
    carry_out(keep.get(), message, connection);
  }

  // Runs the class's function to its end and then answers. Only the raw pointer is passed on, so
  // the caller must hold a shared pointer to the object meanwhile. The values are sent for ok, the
  // text for the two error kinds.
  void carry_out(void *object, const QDBusMessage &message, const QDBusConnection &connection) {
    AutomationCall call;
    call.member = message.member();
    call.signature = message.signature();
    call.arguments = message.arguments();
    call.sender = message.service();
    call.path = message.path();
    call.connection = connection;
    AutomationReply reply = entry_.call(object, call);
    switch (reply.kind) {
      case AutomationReply::ok: connection.send(message.createReply(reply.values)); break;
      case AutomationReply::unknown_method: error(connection, message, kUnknownMethod, reply.text); break;
      case AutomationReply::invalid_args: error(connection, message, kInvalidArgs, reply.text); break;
    }
  }

  /* Note 2 of the header: the owner may have left before the watch began. */
  void watch(const QString &owner) {
    // A client is watched once however many instances and locks it has. The watch stays after its
    // last Release and ends in owner_left.
    if (watcher_.watchedServices().contains(owner)) return;
    watcher_.addWatchedService(owner);
    QDBusConnectionInterface *bus = connection_.interface();
    if (bus != nullptr && !bus->isServiceRegistered(owner).value()) owner_left(owner);
  }

  // Gives back one server lock for each entry removed: a client with two instances and three
  // LockServer locks causes five server_unlock calls. If those were the last locks, the fifth
  // starts the idle round.
  void owner_left(const QString &owner) {
    watcher_.removeWatchedService(owner);
    for (auto it = instances_.begin(); it != instances_.end();) {
      if (it->second.owner == owner) {
        it = instances_.erase(it);
        server_unlock();
      } else {
        ++it;
      }
    }
    auto held = server_locks_.find(owner);
    if (held != server_locks_.end()) {
      // The count is copied first because erasing the entry makes the iterator invalid.
      int locks = held->second;
      server_locks_.erase(held);
      while (locks-- > 0) server_unlock();
    }
  }

  // Gives back just the locks recorded in this object's tables, so locks taken by other classes or
  // directly through server_lock stay counted.
  void release_everything() {
    for (size_t i = 0; i < instances_.size(); ++i) server_unlock();
    instances_.clear();
    for (auto &held : server_locks_) {
      for (int i = 0; i < held.second; ++i) server_unlock();
    }
    server_locks_.clear();
  }

  QDBusConnection connection_;
  AutomationClass entry_;
  QDBusServiceWatcher watcher_;
  std::shared_ptr<void> default_object_;
  std::map<int, Instance> instances_;
  std::map<QString, int> server_locks_;
  // Numbers run separately in each class, so two classes can both have an instance 1 under their
  // own paths.
  int last_number_ = 0;
};

/* Note 5 of the header */
struct HeldCall {
  ClassObject *object;
  QDBusMessage message;
  QDBusConnection connection;
};
std::deque<HeldCall> held_calls;
std::function<bool()> call_gate;
QTimer *held_call_timer = nullptr;

bool gate_shut() { return call_gate && call_gate(); }

void carry_out_held_calls() {
  while (!held_calls.empty()) {
    // The gate is asked again before each call, since the one just carried out may have changed
    // its answer. The remaining calls then keep their order until the next timer check.
    if (gate_shut()) {
      if (held_call_timer != nullptr) held_call_timer->start();  // null once revoked
      return;
    }
    // Taken off the queue first: a call that runs a nested event loop lets this run again.
    HeldCall call = std::move(held_calls.front());
    held_calls.pop_front();
    call.object->dispatch(call.message, call.connection);
    // The lock taken by hold_call is given back only after the call. A held CreateInstance thus
    // takes the count from 1 to 2 and back to 1; unlocking first would pass through 0 and start an
    // idle round.
    server_unlock();
  }
}

bool hold_call(ClassObject *object, const QDBusMessage &message, const QDBusConnection &connection) {
  if (held_calls.empty() && !gate_shut()) return false;
  if (held_call_timer == nullptr) {
    held_call_timer = new QTimer;
    held_call_timer->setSingleShot(true);
    held_call_timer->setInterval(HELD_CALL_POLL_MS);
    QObject::connect(held_call_timer, &QTimer::timeout, carry_out_held_calls);
  }
  held_calls.push_back(HeldCall{object, message, connection});
  server_lock();
  // A running timer is left alone. Restarting it at each arrival would put the check off for as
  // long as calls came in less than 20 ms apart.
  if (!held_call_timer->isActive()) held_call_timer->start();
  return true;
}

void drop_held_calls(const ClassObject *object) {
  for (auto it = held_calls.begin(); it != held_calls.end();) {
    if (it->object != object) {
      ++it;
      continue;
    }
    // The answer is sent before the erase because the message and the connection both belong to
    // the entry. Calls held for other classes stay queued in order.
    ClassObject::error(it->connection, it->message, kUnknownObject, "the server has ended");
    it = held_calls.erase(it);
    server_unlock();
  }
}

struct Registered {
  QDBusConnection connection{QString()};
  std::vector<std::unique_ptr<ClassObject>> objects;
  QStringList names;
};
Registered *registered = nullptr;

}  // namespace

int idle_round_ms() {
  static const int ms = [] {
    const char *text = std::getenv("QUILLORA_IDLE_ROUND_MS");
    // strtol would accept leading blanks and a sign, so the first character must be a digit. "250"
    // gives 250, while " 250", "250ms" and "0" all fall back to 5000.
    if (text == nullptr || *text < '0' || *text > '9') return static_cast<int>(IDLE_ROUND_MS);
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 3600000) return static_cast<int>(IDLE_ROUND_MS);
    return static_cast<int>(value);
  }();
  return ms;
}

int server_lock() {
  ever_locked = true;
  return ++lock_count;
}

int server_lock_count() { return lock_count; }

void set_idle_handler(std::function<void()> handler) { idle_handler = std::move(handler); }

bool automation_object_existed() { return ever_locked; }

int register_classes(QDBusConnection connection, const std::vector<AutomationClass> &classes) {
  if (registered != nullptr || !connection.isConnected()) return 0;
  registered = new Registered;
  registered->connection = connection;
  for (const AutomationClass &entry : classes) {
    auto object = std::make_unique<ClassObject>(connection, entry);
    // QtDBus does not own the virtual object, so it must stay in registered while exported. After
    // a failed export it is destroyed here and its bus names are not requested.
    if (!connection.registerVirtualObject(entry.path, object.get(), QDBusConnection::SubPath)) {
      qCDebug(server_trace, "cannot export %s", qPrintable(entry.path));
      continue;
    }
    registered->objects.push_back(std::move(object));
  }
  int owned = 0;
  QDBusConnectionInterface *bus = connection.interface();
  // Names are requested only after the objects are exported, so a client that sees a name appear
  // can call its object at once.
  for (const std::unique_ptr<ClassObject> &object : registered->objects) {
    for (const QString &name : object->entry().bus_names) {
      if (bus == nullptr) break;
      // A name that another process owns is neither waited for nor recorded, so revoke_classes
      // gives back only names obtained here.
      auto answer = bus->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
      if (answer.isValid() && answer.value() == QDBusConnectionInterface::ServiceRegistered) {
        registered->names << name;
        ++owned;
      } else {
        qCDebug(server_trace, "bus name %s not obtained", qPrintable(name));
      }
    }
  }
  return owned;
}

void revoke_classes() {
  if (registered == nullptr) return;
  QDBusConnectionInterface *bus = registered->connection.interface();
  for (const QString &name : registered->names) {
    if (bus != nullptr) bus->unregisterService(name);
  }
  for (const std::unique_ptr<ClassObject> &object : registered->objects) {
    registered->connection.unregisterObject(object->entry().path, QDBusConnection::UnregisterTree);
  }
  // Destroying the objects releases their locks, which can bring the count to 0 and start an idle
  // round. The idle timer is therefore deleted afterwards, which cancels that round.
  delete registered;
  registered = nullptr;
  delete idle_timer;
  idle_timer = nullptr;
  delete held_call_timer;
  held_call_timer = nullptr;
}

void set_call_gate(std::function<bool()> shut) { call_gate = std::move(shut); }

}  // namespace quillora::automation

extern "C" int server_unlock(void) {
  using namespace quillora::automation;
  // An unlock without a lock changes nothing and starts no round. From 2 the count goes to 1
  // without effect, and the next unlock reaches 0 and starts the timer.
  if (lock_count <= 0) return 0;
  if (--lock_count == 0) {
    qCDebug(server_trace, "SetEvent shutdown launched");
    start_idle_round();
  }
  return lock_count;
}
