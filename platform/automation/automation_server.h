/*
 * automation_server.h: a local automation server on the session bus: class objects that make
 * instances for their callers, the server's lock count and its idle shutdown (QtDBus).
 *
 *   server_lock, server_unlock  take and give back one server lock; the release that brings the
 *                               count to 0 starts (or restarts) the idle round (note 3)
 *   server_lock_count           the locks now held
 *   set_idle_handler            what runs when an idle round ends with no lock held
 *   idle_round_ms               the length of the idle round: IDLE_ROUND_MS, or the whole number
 *                               of milliseconds (1 to 3,600,000) in the environment variable
 *                               QUILLORA_IDLE_ROUND_MS, read once at the first round (tests
 *                               shorten the round with it; other values are ignored)
 *   automation_object_existed   whether any instance or call ever took a lock in this process
 *   AutomationCall, AutomationReply
 *                               one method call as the class sees it, and its answer
 *   AutomationClass         a class: its bus names, object path, interface, the XML of its
 *                               interface, whether the class object is also a default instance,
 *                               how to make an instance and how to carry out a call
 *   register_classes            export the class objects, then own every bus name (notes 1, 2)
 *   revoke_classes              give the names up, remove the objects and their instances
 *   set_call_gate               while the gate answers true, calls are kept, not carried out
 *                               (note 5)
 *
 * Notes
 *  1. Paths: the class object at its path implements QUILLORALib.ClassFactory (CreateInstance →
 *     a new instance's path, LockServer(b)) and the empty QUILLORALib.TypeLibrary; an instance at
 *     <path>/<n> (n from 1, never reused) implements the class interface and QUILLORALib.Object
 *     (Release). A default instance answers the class interface at the class path, taking a lock
 *     for the length of each call, so that an instance started by the bus for a single call
 *     still goes idle afterwards.
 *  2. An instance belongs to the unique name that created it: a call from any other sender gets
 *     org.freedesktop.DBus.Error.AccessDenied. When the owner leaves the bus its instances and
 *     its LockServer locks are released as if it had released them. A LockServer(false) without
 *     a lock of the caller's is refused (InvalidArgs), so no client can take another's lock away.
 *  3. No second thread: a single-shot timer. A release to 0 during a round restarts it, so the
 *     handler runs at least idle_round_ms() after the last release, and only when the count is
 *     still 0 then. The handler itself decides whether the process should end.
 *  4. Calls arrive on the main thread; a call that runs a nested event loop lets others in, so an
 *     instance is kept alive (shared ownership) by every call running on it, also after Release.
 *  5. QtDBus hands calls to the main thread as posted events, and any nested event loop (the
 *     progress window's pump during a recognition run) would carry them out in the middle of
 *     whatever runs. While the gate is shut a call (other than introspection) is kept, holding a
 *     server lock so that the idle round cannot end the process under it; once the gate is open
 *     again the kept calls are carried out and answered in arrival order, and a call arriving
 *     while others still wait queues behind them. The gate is looked at again every
 *     HELD_CALL_POLL_MS while calls wait; the check runs only when the main thread serves
 *     events, never from another thread. Calls still kept when the classes are revoked are
 *     answered UnknownObject.
 */
#ifndef QUILLORA_PLATFORM_AUTOMATION_AUTOMATION_SERVER_H
#define QUILLORA_PLATFORM_AUTOMATION_AUTOMATION_SERVER_H

#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

extern "C" {
int server_unlock(void);
}

namespace quillora::automation {

enum { IDLE_ROUND_MS = 5000, HELD_CALL_POLL_MS = 20 };

int idle_round_ms();

int server_lock();
int server_lock_count();
void set_idle_handler(std::function<void()> handler);
bool automation_object_existed();

struct AutomationCall {
  QString member;
  QString signature;
  QList<QVariant> arguments;
  QString sender;  // the caller's unique name
  QString path;
  QDBusConnection connection{QString()};
};

struct AutomationReply {
  enum Kind { ok, unknown_method, invalid_args } kind = ok;
  QList<QVariant> values;
  QString text;
};

struct AutomationClass {
  QStringList bus_names;
  QString path;
  QString interface_name;
  QString interface_xml;  // <interface ...>...</interface>
  bool default_instance = false;
  std::function<std::shared_ptr<void>()> create;
  std::function<AutomationReply(void *instance, const AutomationCall &call)> call;
};

/* Answers how many bus names were obtained (failures are only traced). */
int register_classes(QDBusConnection connection, const std::vector<AutomationClass> &classes);
void revoke_classes();

/* Note 5 of the header; an empty gate (the default) keeps no call. */
void set_call_gate(std::function<bool()> shut);

}  // namespace quillora::automation

#endif
