// Forked children for the parts of tests that change mounts or the user.
#include "support/child_run.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// Forks a child, runs a preparation and then a body in it, and sends one text back over a pipe, so
// that changes to mounts or user ids end with the child. The first byte, P or N, tells the parent
// whether the rest is the body's report or the reason it did not run. The preparations below act
// on the calling process itself and return an empty string on success.
constexpr char kPrepared = 'P', kNotPrepared = 'N';
constexpr uid_t kNobody = 65534;

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // One write may take only part of a long text, so the loop goes on from the first unsent byte.
  while (done < text.size()) {
    const ssize_t step = write(fd, text.data() + done, text.size() - done);
    if (step <= 0) return;
    done += static_cast<size_t>(step);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t step; (step = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(step));
  return text;
}

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file.flush());
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& prepare,
                       const std::function<std::string()>& body) {
  int channel[2];
  ChildResult result;
  if (pipe(channel) != 0) {
    result.skipReason = Failed("pipe");
    return result;
  }
  const pid_t child = fork();
  if (child < 0) {
    result.skipReason = Failed("fork");
    close(channel[0]);
    close(channel[1]);
    return result;
  }
  if (child == 0) {
    close(channel[0]);
    const std::string reason = prepare();
    WriteAll(channel[1], reason.empty() ? std::string(1, kPrepared) + body()
                                        : std::string(1, kNotPrepared) + reason);
    // Ends without exit handlers or a flush of the stdio buffers copied from the parent, which
    // would otherwise take effect twice.
    _exit(0);
  }
  // read reports the end only when no write end is open, so the parent's own copy must go first.
  close(channel[1]);
  const std::string text = ReadAll(channel[0]);
  close(channel[0]);
  int status = 0;
  // Waiting comes after reading: a child with a report larger than the pipe holds would block in
  // write and never end.
  waitpid(child, &status, 0);
  if (text.empty() || !WIFEXITED(status)) {
    result.skipReason = "the child ended without a report";
    return result;
  }
  result.prepared = text[0] == kPrepared;
  (result.prepared ? result.report : result.skipReason) = text.substr(1);
  return result;
}

std::string EnterPrivateMounts() {
  // Both ids are read before unshare, since an id not yet mapped in a new user namespace reads as
  // the overflow id.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNS) != 0) return Failed("unshare(CLONE_NEWNS)");
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Failed("unshare(CLONE_NEWUSER)");
    // An unprivileged process may write gid_map only once setgroups is denied. A map such as "0
    // 1000 1" makes user 1000 outside root inside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user into its namespace";
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Failed("making the mounts private");
  }
  return "";
}

std::string MountTinyDisk(const std::string& folder, size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return Failed("mounting a tmpfs");
  }
  return "";
}

std::string MountReadOnly(const std::string& folder) {
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return Failed("bind mount");
  }
  // The read-only flag has no effect on the first bind call, so a remount has to set it.
  if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return Failed("read-only remount");
  }
  return "";
}

std::string DropRootToNobody() {
  if (getuid() != 0) return "";
  // The user id goes last, because giving up root also gives up the right to change groups.
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
    return Failed("becoming nobody");
  }
  return "";
}
