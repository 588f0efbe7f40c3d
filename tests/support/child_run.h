// Runs part of a test in a forked child that may change what the test process must
// keep: its mounts, its user. The child's assertions do not reach the test; the part
// returns a text that the test checks.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  bool prepared = false;   // the child could set itself up; else skipReason says why not
  std::string skipReason;
  std::string report;      // what the body returned
};

// Runs prepare, then body, in a child. prepare returns "" or the reason it could not.
ChildResult RunInChild(const std::function<std::string()>& prepare,
                       const std::function<std::string()>& body);

// Preparations for RunInChild.
// Gives the child mounts of its own, private so that none reaches the rest of the
// system: a new mount namespace, inside a new user namespace unless it runs as root.
std::string EnterPrivateMounts();
// Mounts a tmpfs of this many bytes over the folder (after EnterPrivateMounts).
std::string MountTinyDisk(const std::string& folder, size_t bytes);
// Makes the folder a read-only mount of itself (after EnterPrivateMounts).
std::string MountReadOnly(const std::string& folder);
// As root, becomes the unprivileged user and group 65534, whom permissions bind; any
// other user is bound by them already and stays who it is.
std::string DropRootToNobody();
