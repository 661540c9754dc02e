// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_dongles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <glib.h>
#include <umockdev.h>

#include "hidraw_record.h"

namespace velmora::fake {

namespace {

// A sysctl file that is read-only for everybody, root included: opening it for writing fails
// with EACCES. Pointing a node at it is how a device refuses to open, also when tests run as
// root (where file modes are not enforced).
constexpr const char* kUnwritableFile = "/proc/sys/kernel/osrelease";

std::vector<std::uint8_t> DefaultReply(std::uint8_t result) {
  std::vector<std::uint8_t> reply(kReportSize, 0);
  reply[2] = result;
  return reply;
}

}  // namespace

FakeHidDevice Dongle(std::uint8_t result, DongleBehaviour behaviour) {
  FakeHidDevice device;
  device.result = result;
  device.behaviour = behaviour;
  return device;
}

FakeHidDevice Decoy(std::uint16_t vendorId, std::uint16_t productId) {
  FakeHidDevice device;
  device.vendorId = vendorId;
  device.productId = productId;
  device.name = "Velmora Fake Keyboard";
  return device;
}

namespace {

// What the handlers of all devices share with the fixture.
struct Hub {
  GMainContext* context = nullptr;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  ReportListener listener;
};

// A write that has not returned yet, and what to do once it does.
struct UnfinishedWrite {
  UMockdevIoctlClient* client;  // referenced
  glong length;
  std::size_t open;
  bool answers;
  std::vector<std::uint8_t> reply;
  std::chrono::milliseconds replyDelay;
};

// Everything about one device. `index`, `record` and `handler` are set while no handler is
// attached; everything else is guarded by hub->mutex.
struct Device {
  Hub* hub = nullptr;
  std::size_t index = 0;
  FakeHidDevice spec;
  HidrawRecord record;
  UMockdevIoctlBase* handler = nullptr;
  // The node is a pty: the program under test holds the slave side through /dev/hidrawN, and
  // one byte sits in its input queue per readable reply, so poll() tells the truth.
  int ptyMaster = -1;
  int ptySlave = -1;
  std::string ptyName;  // "/dev/pts/N"
  bool present = false;
  std::vector<RecordedReport> reports;
  std::deque<std::vector<std::uint8_t>> pendingReplies;  // 65 bytes each
  std::vector<std::uint8_t> customReply;                 // empty: DefaultReply(spec.result)
  std::size_t opens = 0;  // also numbers the open that replies belong to
  bool holdWrites = false;
  std::deque<UnfinishedWrite> heldWrites;
};

}  // namespace

struct FakeDongles::Impl {
  UMockdevTestbed* testbed = nullptr;
  GMainLoop* loop = nullptr;
  std::thread loopThread;
  Hub hub;
  std::vector<std::unique_ptr<Device>> devices;

  Device& At(std::size_t index) const {
    if (index >= devices.size()) throw std::out_of_range("FakeDongles: no device with that index");
    return *devices[index];
  }

  ~Impl();
  void Plug(Device& device);
  void Unplug(Device& device);
  std::size_t HandlesInThisProcess(const Device& device) const;
};

FakeDongles::Impl::~Impl() {
  for (auto& device : devices) {
    if (device->present) Unplug(*device);
    if (device->handler != nullptr) {
      GError* error = nullptr;
      if (!umockdev_testbed_detach_ioctl(testbed, device->record.devnode.c_str(), &error))
        g_clear_error(&error);
      g_object_unref(device->handler);
      device->handler = nullptr;
    }
  }
  if (testbed != nullptr) g_object_unref(testbed);
  // Quit from inside the loop: a quit that comes before the loop thread has entered
  // g_main_loop_run is forgotten by it, and the join would then wait for ever.
  if (loop != nullptr) {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer running) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(running));
          return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(quit, hub.context);
    g_source_unref(quit);
  }
  if (loopThread.joinable()) loopThread.join();
  if (loop != nullptr) g_main_loop_unref(loop);
  // Also drops the timers of replies that never became due.
  if (hub.context != nullptr) g_main_context_unref(hub.context);
}

namespace {

// Queues `reply` for the open numbered `open` and wakes poll(); dropped when the device has
// been unplugged or opened anew since.
void MakeReplyReadable(Device& device, std::size_t open, std::vector<std::uint8_t> reply) {
  std::lock_guard lock(device.hub->mutex);
  if (!device.present || device.opens != open || device.ptyMaster < 0) return;
  device.pendingReplies.push_back(std::move(reply));
  const char token = 1;
  [[maybe_unused]] ssize_t written = ::write(device.ptyMaster, &token, 1);
}

struct DelayedReply {
  Device* device;
  std::size_t open;  // the open it answers; dropped if the node was opened anew since
  std::vector<std::uint8_t> reply;
};

gboolean DeliverDelayedReply(gpointer data) {
  auto* delayed = static_cast<DelayedReply*>(data);
  MakeReplyReadable(*delayed->device, delayed->open, std::move(delayed->reply));
  return G_SOURCE_REMOVE;
}

void FreeDelayedReply(gpointer data) { delete static_cast<DelayedReply*>(data); }

// Writes `value` into the caller's memory that the ioctl argument points to.
template <typename T>
bool ReturnThroughPointer(UMockdevIoctlClient* client, const T& value) {
  GError* error = nullptr;
  UMockdevIoctlData* target =
      umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(T), &error);
  if (target == nullptr) {
    g_clear_error(&error);
    return false;
  }
  std::memcpy(target->data, &value, sizeof(T));
  g_object_unref(target);
  return true;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& device = *static_cast<Device*>(data);
  const gulong request = umockdev_ioctl_client_get_request(client);
  const auto& descriptor = VendorReportDescriptor();
  bool ok = false;
  if (request == HIDIOCGRDESCSIZE) {
    ok = ReturnThroughPointer(client, static_cast<int>(descriptor.size()));
  } else if (request == HIDIOCGRDESC) {
    hidraw_report_descriptor full{};
    full.size = static_cast<__u32>(descriptor.size());
    std::copy(descriptor.begin(), descriptor.end(), full.value);
    ok = ReturnThroughPointer(client, full);
  } else if (request == HIDIOCGRAWINFO) {
    hidraw_devinfo info{};
    info.bustype = 3;  // BUS_USB
    info.vendor = static_cast<__s16>(device.spec.vendorId);
    info.product = static_cast<__s16>(device.spec.productId);
    ok = ReturnThroughPointer(client, info);
  } else {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  umockdev_ioctl_client_complete(client, ok ? 0 : -1, ok ? 0 : EFAULT);
  return TRUE;
}

// Lets the write return and queues its reply.
void FinishWrite(Device& device, UnfinishedWrite& write) {
  if (write.answers) {
    if (write.replyDelay.count() > 0) {
      GSource* timer = g_timeout_source_new(static_cast<guint>(write.replyDelay.count()));
      g_source_set_callback(timer, DeliverDelayedReply,
                            new DelayedReply{&device, write.open, std::move(write.reply)},
                            &FreeDelayedReply);
      g_source_attach(timer, device.hub->context);
      g_source_unref(timer);
    } else {
      MakeReplyReadable(device, write.open, std::move(write.reply));
    }
  }
  umockdev_ioctl_client_complete(write.client, write.length, 0);
}

struct DelayedWrite {
  Device* device;
  UnfinishedWrite write;  // its client referenced
};

gboolean FinishDelayedWrite(gpointer data) {
  auto* delayed = static_cast<DelayedWrite*>(data);
  FinishWrite(*delayed->device, delayed->write);
  return G_SOURCE_REMOVE;
}

void FreeDelayedWrite(gpointer data) {
  auto* delayed = static_cast<DelayedWrite*>(data);
  g_object_unref(delayed->write.client);
  delete delayed;
}

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& device = *static_cast<Device*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const auto length = static_cast<std::size_t>(std::max(arg->data_len, 0));

  {
    // An open that raced the unplug: gone, as hidraw says to a write on a removed device.
    std::lock_guard lock(device.hub->mutex);
    if (!device.present) {
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return TRUE;
    }
  }
  RecordedReport report{std::vector<std::uint8_t>(arg->data, arg->data + length),
                        std::chrono::steady_clock::now()};
  UnfinishedWrite unfinished{client, static_cast<glong>(length), 0, false, {}, {}};
  bool held;
  std::chrono::milliseconds writeDelay;
  ReportListener listener;
  {
    std::lock_guard lock(device.hub->mutex);
    device.reports.push_back(report);
    unfinished.answers = device.spec.behaviour == DongleBehaviour::Answers;
    unfinished.reply = device.customReply.empty() ? DefaultReply(device.spec.result) : device.customReply;
    unfinished.replyDelay = device.spec.replyDelay;
    unfinished.open = device.opens;
    listener = device.hub->listener;
    writeDelay = device.spec.writeDelay;
    held = device.holdWrites;
    if (held) {
      g_object_ref(client);
      device.heldWrites.push_back(std::move(unfinished));
    }
  }
  device.hub->changed.notify_all();

  if (!held) {
    if (writeDelay.count() > 0) {
      g_object_ref(client);
      GSource* timer = g_timeout_source_new(static_cast<guint>(writeDelay.count()));
      g_source_set_callback(timer, FinishDelayedWrite,
                            new DelayedWrite{&device, std::move(unfinished)}, &FreeDelayedWrite);
      g_source_attach(timer, device.hub->context);
      g_source_unref(timer);
    } else {
      FinishWrite(device, unfinished);
    }
  }
  if (listener) listener(device.index, report);
  return TRUE;
}

gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto& device = *static_cast<Device*>(data);
  std::vector<std::uint8_t> reply;
  {
    std::lock_guard lock(device.hub->mutex);
    if (!device.pendingReplies.empty()) {
      reply = std::move(device.pendingReplies.front());
      device.pendingReplies.pop_front();
      char token;
      [[maybe_unused]] ssize_t drained = ::read(device.ptySlave, &token, 1);
    }
  }
  if (reply.empty()) {
    // As a non-blocking hidraw node with an empty queue.
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return TRUE;
  }

  // hidraw hands out a report of a device without report IDs without the ID byte.
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  const std::size_t wanted = static_cast<std::size_t>(std::max(arg->data_len, 0));
  const std::size_t count = std::min(wanted, reply.size() - 1);
  umockdev_ioctl_data_update(arg, 0, reply.data() + 1, static_cast<gint>(count));
  umockdev_ioctl_client_complete(client, static_cast<glong>(count), 0);
  return TRUE;
}

void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
  auto& device = *static_cast<Device*>(data);
  {
    // Like hidraw, a new open starts with an empty queue: replies nobody read are gone.
    std::lock_guard lock(device.hub->mutex);
    // Unplugged, the connection is an open that failed (umockdev connects those too) or raced
    // the unplug: there is no queue to empty, and no pty to read.
    if (!device.present || device.ptySlave < 0) return;
    ++device.opens;
    device.pendingReplies.clear();
    char tokens[64];
    while (::read(device.ptySlave, tokens, sizeof tokens) > 0) {
    }
  }
  device.hub->changed.notify_all();
}

void Connect(gpointer instance, const char* signal, GCallback callback, Device& device) {
  g_signal_connect_data(instance, signal, callback, &device, nullptr,
                        static_cast<GConnectFlags>(0));
}

[[noreturn]] void Fail(const std::string& what, GError* error) {
  std::string message = "FakeDongles: " + what;
  if (error != nullptr) {
    message += ": ";
    message += error->message;
    g_error_free(error);
  }
  throw std::runtime_error(message);
}

std::string NodeFile(UMockdevTestbed* testbed, const std::string& devnode) {
  gchar* root = umockdev_testbed_get_root_dir(testbed);
  std::string path = std::string(root) + devnode;
  g_free(root);
  return path;
}

}  // namespace

void FakeDongles::Impl::Plug(Device& device) {
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(testbed, device.record.text.c_str(), &error))
    Fail("cannot add " + device.record.devnode, error);

  // The node is ours to make (the record has no N: line): umockdev keeps a table of the nodes it
  // made that forgets nothing on removal, so it would refuse to make the same node again.
  const std::string nodeFile = NodeFile(testbed, device.record.devnode);
  const std::string devDir = NodeFile(testbed, "/dev");
  ::mkdir(devDir.c_str(), 0755);
  ::unlink(nodeFile.c_str());
  if (device.spec.behaviour == DongleBehaviour::RefusesOpen) {
    // No handler either: nothing reaches a node that never opens. (umockdev connects even an
    // open that failed to the node's handler, and in this process a read of that open's -1
    // would then wait on the handler's own thread.)
    if (device.handler != nullptr) {
      if (!umockdev_testbed_detach_ioctl(testbed, device.record.devnode.c_str(), &error))
        g_clear_error(&error);
      g_object_unref(device.handler);
      device.handler = nullptr;
    }
    if (::symlink(kUnwritableFile, nodeFile.c_str()) != 0) Fail("cannot make " + nodeFile, nullptr);
  } else {
    char slaveName[256] = "";
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, slaveName, nullptr, nullptr) != 0)
      Fail("no pty for " + device.record.devnode, nullptr);
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    {
      std::lock_guard lock(hub.mutex);
      device.ptyMaster = master;
      device.ptySlave = slave;
      device.ptyName = slaveName;
    }
    if (::symlink(slaveName, nodeFile.c_str()) != 0) Fail("cannot make " + nodeFile, nullptr);

    // umockdev runs these on its testbed's own worker thread. Attached once for the node's
    // whole life: see Unplug.
    if (device.handler == nullptr) {
      device.handler = umockdev_ioctl_base_new();
      Connect(device.handler, "handle-ioctl", reinterpret_cast<GCallback>(&OnIoctl), device);
      Connect(device.handler, "handle-read", reinterpret_cast<GCallback>(&OnRead), device);
      Connect(device.handler, "handle-write", reinterpret_cast<GCallback>(&OnWrite), device);
      Connect(device.handler, "client-connected", reinterpret_cast<GCallback>(&OnClientConnected),
              device);
      if (!umockdev_testbed_attach_ioctl(testbed, device.record.devnode.c_str(), device.handler,
                                         &error))
        Fail("cannot attach to " + device.record.devnode, error);
    }
  }

  {
    std::lock_guard lock(hub.mutex);
    device.present = true;
  }
  umockdev_testbed_uevent(testbed, device.record.hidSyspath.c_str(), "add");
  umockdev_testbed_uevent(testbed, device.record.hidrawSyspath.c_str(), "add");
}

void FakeDongles::Impl::Unplug(Device& device) {
  // The node goes first, as a pulled-out dongle's does: an open() from now on fails at once.
  // The handler stays attached: an open() that found the node just before would otherwise reach
  // umockdev's default handler, whose HIDIOCGRDESCSIZE fails with ENOTTY, a state no real device
  // is in for more than an instant. There hidapi 0.13.1 writes its error text into the device it
  // has just freed, and umockdev keeps that open's socket for good. Such an open gets its
  // descriptor size and then sees the device gone at its first write, as after a real unplug.
  ::unlink(NodeFile(testbed, device.record.devnode).c_str());
  umockdev_testbed_uevent(testbed, device.record.hidrawSyspath.c_str(), "remove");
  umockdev_testbed_uevent(testbed, device.record.hidSyspath.c_str(), "remove");
  int master;
  int slave;
  std::deque<UnfinishedWrite> held;
  {
    std::lock_guard lock(hub.mutex);
    held.swap(device.heldWrites);
    device.present = false;
    device.pendingReplies.clear();
    master = device.ptyMaster;
    slave = device.ptySlave;
    device.ptyMaster = device.ptySlave = -1;
    device.ptyName.clear();
  }
  // A device that is gone fails what it still held.
  for (UnfinishedWrite& write : held) {
    umockdev_ioctl_client_complete(write.client, -1, ENODEV);
    g_object_unref(write.client);
  }
  umockdev_testbed_remove_device(testbed, device.record.hidrawSyspath.c_str());
  umockdev_testbed_remove_device(testbed, device.record.hidSyspath.c_str());
  if (master >= 0) ::close(master);
  if (slave >= 0) ::close(slave);
}

// How many descriptors of this process refer to the node's pty, the fixture's own excepted.
std::size_t FakeDongles::Impl::HandlesInThisProcess(const Device& device) const {
  std::string ptyName;
  int ownMaster;
  int ownSlave;
  {
    std::lock_guard lock(hub.mutex);
    ptyName = device.ptyName;
    ownMaster = device.ptyMaster;
    ownSlave = device.ptySlave;
  }
  if (ptyName.empty()) return 0;
  std::size_t count = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == ownSlave || fd == ownMaster || fd == ::dirfd(fds)) continue;
    char target[256];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (ptyName == target) ++count;
  }
  ::closedir(fds);
  return count;
}

FakeDongles::FakeDongles(std::vector<FakeHidDevice> devices) : m_impl(std::make_unique<Impl>()) {
  Impl& impl = *m_impl;
  impl.hub.context = g_main_context_new();
  impl.loop = g_main_loop_new(impl.hub.context, FALSE);
  impl.loopThread = std::thread([&impl] {
    g_main_context_push_thread_default(impl.hub.context);
    g_main_loop_run(impl.loop);
    g_main_context_pop_thread_default(impl.hub.context);
  });
  impl.testbed = umockdev_testbed_new();

  for (std::size_t i = 0; i < devices.size(); ++i) {
    auto device = std::make_unique<Device>();
    device->hub = &impl.hub;
    device->index = i;
    device->spec = devices[i];
    if (device->spec.serial.empty()) device->spec.serial = "FAKE" + std::to_string(i);
    device->record = MakeHidrawRecord(i, device->spec.vendorId, device->spec.productId,
                                      device->spec.name, device->spec.serial);
    impl.devices.push_back(std::move(device));
  }
  // On a throw here m_impl's destructor takes down what was built.
  for (auto& device : impl.devices) impl.Plug(*device);
}

FakeDongles::~FakeDongles() = default;

bool FakeDongles::UnderUmockdev() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

std::size_t FakeDongles::Count() const { return m_impl->devices.size(); }

std::string FakeDongles::DevicePath(std::size_t index) const {
  return m_impl->At(index).record.devnode;
}

std::vector<RecordedReport> FakeDongles::Reports(std::size_t index) const {
  std::lock_guard lock(m_impl->hub.mutex);
  return m_impl->At(index).reports;
}

std::size_t FakeDongles::ReportCount(std::size_t index) const {
  std::lock_guard lock(m_impl->hub.mutex);
  return m_impl->At(index).reports.size();
}

bool FakeDongles::WaitForReports(std::size_t index, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_impl->hub.mutex);
  const Device& device = m_impl->At(index);
  return m_impl->hub.changed.wait_for(lock, timeout, [&] { return device.reports.size() >= count; });
}

void FakeDongles::ClearReports(std::size_t index) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).reports.clear();
}

std::size_t FakeDongles::OpenCount(std::size_t index) const {
  std::lock_guard lock(m_impl->hub.mutex);
  return m_impl->At(index).opens;
}

std::size_t FakeDongles::OpenHandles(std::size_t index) const {
  return m_impl->HandlesInThisProcess(m_impl->At(index));
}

void FakeDongles::SetBehaviour(std::size_t index, DongleBehaviour behaviour) {
  Device& device = m_impl->At(index);
  bool refusalChanges;
  {
    std::lock_guard lock(m_impl->hub.mutex);
    refusalChanges = (behaviour == DongleBehaviour::RefusesOpen) !=
                     (device.spec.behaviour == DongleBehaviour::RefusesOpen);
  }
  const bool plugged = Present(index);
  // Whether the node opens at all is a property of the node: rebuild it.
  if (refusalChanges && plugged) m_impl->Unplug(device);
  {
    std::lock_guard lock(m_impl->hub.mutex);
    device.spec.behaviour = behaviour;
  }
  if (refusalChanges && plugged) m_impl->Plug(device);
}

void FakeDongles::SetResult(std::size_t index, std::uint8_t result) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).spec.result = result;
}

void FakeDongles::SetReply(std::size_t index, const std::vector<std::uint8_t>& reply) {
  std::vector<std::uint8_t> full(kReportSize, 0);
  std::copy_n(reply.begin(), std::min(reply.size(), kReportSize), full.begin());
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).customReply = std::move(full);
}

void FakeDongles::SetReplyDelay(std::size_t index, std::chrono::milliseconds delay) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).spec.replyDelay = delay;
}

void FakeDongles::SetWriteDelay(std::size_t index, std::chrono::milliseconds delay) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).spec.writeDelay = delay;
}

void FakeDongles::HoldWrites(std::size_t index) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->At(index).holdWrites = true;
}

void FakeDongles::ReleaseWrites(std::size_t index) {
  Device& device = m_impl->At(index);
  std::deque<UnfinishedWrite> held;
  {
    std::lock_guard lock(m_impl->hub.mutex);
    device.holdWrites = false;
    held.swap(device.heldWrites);
  }
  for (UnfinishedWrite& write : held) {
    FinishWrite(device, write);
    g_object_unref(write.client);
  }
}

std::size_t FakeDongles::HeldWrites(std::size_t index) const {
  std::lock_guard lock(m_impl->hub.mutex);
  return m_impl->At(index).heldWrites.size();
}

void FakeDongles::Remove(std::size_t index) {
  if (Present(index)) m_impl->Unplug(m_impl->At(index));
}

void FakeDongles::Add(std::size_t index) {
  if (!Present(index)) m_impl->Plug(m_impl->At(index));
}

bool FakeDongles::Present(std::size_t index) const {
  std::lock_guard lock(m_impl->hub.mutex);
  return m_impl->At(index).present;
}

void FakeDongles::SetReportListener(ReportListener listener) {
  std::lock_guard lock(m_impl->hub.mutex);
  m_impl->hub.listener = std::move(listener);
}

}  // namespace velmora::fake
