/*
 * automation_service.cpp: the classes dde, dpe and dpe2 on the session bus, the idle end of an
 * instance the bus started, and the registration files (notes in automation_service.h).
 *
 *   interface_text            one interface's XML out of QUILLORALib.xml
 *   arguments_of              a call's arguments, checked against the member's types (note 1)
 *   callback_sink             progress reports to the caller's ICallback object (note 2)
 *   automation_classes    the three classes
 *   automation_server_start, automation_server_stop, automation_note_user_input
 *   write_atomically, server_register
 *
 * Notes
 *  1. Every call is checked before a member runs: an unknown member answers UnknownMethod, a
 *     signature other than the member's InvalidArgs; texts must be UTF-8 (QtDBus has checked
 *     them) and hold no NUL. Values themselves are the members' to check.
 *  2. A report is a call without reply sent to the caller's unique name and the object path it
 *     gave, never starting a service: the server never waits on its client, and the bus keeps
 *     each connection's messages in order, so every report reaches the client before the reply.
 */
#include "app/remote/automation/automation_service.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QDBusMessage>
#include <QDBusObjectPath>

#include "app/foundation/run_state.h"
#include "app/remote/automation/automation_classes.h"
#include "app/remote/command_interpreter.h"
#include "quillora_automation.h"

namespace quillora::automation {

namespace {

bool started_by_bus = false;
bool user_input_seen = false;

QString interface_text(const char *name) {
  const QString xml = QString::fromUtf8(quillora_lib_xml);
  const QString open = QStringLiteral("<interface name=\"%1\">").arg(QLatin1String(name));
  const qsizetype from = xml.indexOf(open);
  if (from < 0) return QString();
  const QString close = QStringLiteral("</interface>");
  const qsizetype to = xml.indexOf(close, from);
  return to < 0 ? QString() : xml.mid(from, to + close.size() - from) + QLatin1Char('\n');
}

/* Note 1 */
bool arguments_of(const Member &member, const AutomationCall &call, std::vector<Argument> *out,
                  AutomationReply *refusal) {
  if (call.signature != QLatin1String(member.in)) {
    refusal->kind = AutomationReply::invalid_args;
    refusal->text = QStringLiteral("%1 takes (%2)").arg(QLatin1String(member.name), QLatin1String(member.in));
    return false;
  }
  for (qsizetype i = 0; i < call.arguments.size(); ++i) {
    Argument a;
    const QVariant &v = call.arguments.at(i);
    switch (member.in[i]) {
      case 'i': a.number = v.toInt(); break;
      case 's': a.text = v.toString().toStdString(); break;
      case 'o': a.text = qvariant_cast<QDBusObjectPath>(v).path().toStdString(); break;
      default: break;
    }
    if (a.text.find('\0') != std::string::npos) {
      refusal->kind = AutomationReply::invalid_args;
      refusal->text = QStringLiteral("a text holds a NUL character");
      return false;
    }
    out->push_back(std::move(a));
  }
  return true;
}

AutomationReply answer_of(const Member &member, const Answer &answer) {
  AutomationReply reply;
  if (member.out[0] == 'n') reply.values << QVariant::fromValue(static_cast<short>(answer.value));
  else if (member.out[0] == 'i') reply.values << QVariant::fromValue(static_cast<int>(answer.value));
  return reply;
}

AutomationReply unknown(const AutomationCall &call) {
  AutomationReply reply;
  reply.kind = AutomationReply::unknown_method;
  reply.text = QStringLiteral("no member %1").arg(call.member);
  return reply;
}

/* Note 2 */
struct CallbackTarget {
  QDBusConnection connection{QString()};
  QString service, path;
};

void send_report(void *context, int phase, int percent) {
  const auto *target = static_cast<const CallbackTarget *>(context);
  QDBusMessage report = QDBusMessage::createMethodCall(target->service, target->path,
                                                       QStringLiteral("QUILLORALib.ICallback"),
                                                       QStringLiteral("ReportProgressPercentage"));
  report << phase << percent;
  report.setAutoStartService(false);
  target->connection.send(report);
}

template <int N>
AutomationReply stateless_call(const Member (&members)[N], Answer (*run)(int, const std::vector<Argument> &),
                               const AutomationCall &call) {
  const int index = find_member(members, N, call.member.toUtf8().constData());
  if (index < 0) return unknown(call);
  std::vector<Argument> arguments;
  AutomationReply refusal;
  if (!arguments_of(members[index], call, &arguments, &refusal)) return refusal;
  return answer_of(members[index], run(index, arguments));
}

AutomationReply dpe_call(void *instance, const AutomationCall &call) {
  const int index = find_member(idpe_members, IDPE_MEMBERS, call.member.toUtf8().constData());
  if (index < 0) return unknown(call);
  std::vector<Argument> arguments;
  AutomationReply refusal;
  if (!arguments_of(idpe_members[index], call, &arguments, &refusal)) return refusal;
  CallbackTarget target{call.connection, call.sender, QString()};
  ProgressSink sink;
  if (arguments.size() == 1 && idpe_members[index].in[0] == 'o' && arguments[0].text != "/") {
    target.path = QString::fromStdString(arguments[0].text);
    sink.report = send_report;
    sink.context = &target;
  }
  return answer_of(idpe_members[index],
                   idpe_call(*static_cast<DpeObject *>(instance), index, arguments, sink));
}

/* Note 1 of the header */
void idle_end() {
  if (!started_by_bus || user_input_seen) return;
  const RemoteOperations *operations = remote_operations();
  if (operations != nullptr && operations->post_close != nullptr) operations->post_close();
}

}  // namespace

std::vector<AutomationClass> automation_classes() {
  std::vector<AutomationClass> table(3);
  table[0].bus_names = {QStringLiteral("Quillora.dpe"), QStringLiteral("Quillora.dpe.v1")};
  table[0].path = QStringLiteral("/QUILLORALib/dpe");
  table[0].interface_name = QStringLiteral("QUILLORALib.Idpe");
  table[0].create = [] { return std::shared_ptr<void>(std::make_shared<DpeObject>()); };
  table[0].call = dpe_call;
  table[1].bus_names = {QStringLiteral("Quillora.dpe2"), QStringLiteral("Quillora.dpe2.v1")};
  table[1].path = QStringLiteral("/QUILLORALib/dpe2");
  table[1].interface_name = QStringLiteral("QUILLORALib.Idpe2");
  table[1].default_instance = true;
  table[1].call = [](void *, const AutomationCall &call) {
    return stateless_call(idpe2_members, idpe2_call, call);
  };
  table[2].bus_names = {QStringLiteral("Quil70.dde"), QStringLiteral("Quil70.dde.v1")};
  table[2].path = QStringLiteral("/QUILLORALib/dde");
  table[2].interface_name = QStringLiteral("QUILLORALib.Idde");
  table[2].default_instance = true;
  table[2].call = [](void *, const AutomationCall &call) {
    return stateless_call(idde_members, idde_call, call);
  };
  for (int i = 1; i < 3; ++i) {
    table[i].create = [] { return std::shared_ptr<void>(std::make_shared<int>(0)); };
  }
  for (AutomationClass &entry : table) {
    entry.interface_xml = interface_text(entry.interface_name.toUtf8().constData());
  }
  return table;
}

}  // namespace quillora::automation

using namespace quillora::automation;

extern "C" int automation_server_start(int embedding) {
  started_by_bus = embedding != 0;
  set_idle_handler(idle_end);
  // A call is answered between runs, never in the middle of one (the run's pumps serve the
  // program's events, and QtDBus delivers calls as events).
  set_call_gate([] { return run_state().recognition_running != 0; });
  return register_classes(QDBusConnection::sessionBus(), automation_classes());
}

extern "C" int automation_server_stop(void) {
  revoke_classes();
  set_idle_handler(nullptr);
  set_call_gate(nullptr);
  return automation_object_existed() ? 1 : 0;
}

extern "C" void automation_note_user_input(void) { user_input_seen = true; }

namespace {

/* $XDG_DATA_HOME/dbus-1/, else ~/.local/share/dbus-1/; "" when neither is known. */
std::string bus_data_folder() {
  const char *data = getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/dbus-1/";
  const char *home = getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/dbus-1/";
  return std::string();
}

/* Each missing folder of the path, mode 0700. */
bool make_folders(const std::string &folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* Note 2 of the header */
bool write_atomically(const std::string &path, const std::string &text) {
  std::string temporary = path + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

extern "C" int server_register(int add) {
  const std::string folder = bus_data_folder();
  if (folder.empty()) {
    fprintf(stderr, "quillora: no data folder (XDG_DATA_HOME or HOME) for the service files\n");
    return 1;
  }
  char program[PATH_MAX];
  if (add && realpath("/proc/self/exe", program) == nullptr) return 1;
  if (add && strpbrk(program, "'\"\\\n\r") != nullptr) {
    fprintf(stderr, "quillora: the program's path holds a quote or a line end; not registered\n");
    return 1;
  }
  const std::string services = folder + "services/", interfaces = folder + "interfaces/";
  if (add && (!make_folders(services) || !make_folders(interfaces))) {
    fprintf(stderr, "quillora: cannot make %s\n", folder.c_str());
    return 1;
  }
  int status = 0;
  for (const AutomationClass &entry : automation_classes()) {
    for (const QString &name : entry.bus_names) {
      const std::string path = services + name.toStdString() + ".service";
      if (add) {
        std::string text = "[D-BUS Service]\nName=" + name.toStdString() + "\nExec='" + program +
                           "' -Embedding\n";
        if (!write_atomically(path, text)) status = 1;
      } else if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        status = 1;
      }
    }
  }
  const std::string xml_path = interfaces + "QUILLORALib.xml";
  if (add) {
    if (!write_atomically(xml_path, quillora_lib_xml)) status = 1;
  } else if (unlink(xml_path.c_str()) != 0 && errno != ENOENT) {
    status = 1;
  }
  if (status != 0) fprintf(stderr, "quillora: a registration file could not be %s\n", add ? "written" : "removed");
  return status;
}
