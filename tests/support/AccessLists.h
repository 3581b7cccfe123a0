// Owners, groups, access rights and access-control lists of files, as tests
// set and compare them.
#pragma once

#include <ostream>
#include <string>

namespace testsupport {

struct Ownership {
  unsigned user;
  unsigned group;
  bool operator==(const Ownership& other) const { return user == other.user && group == other.group; }
};

inline void PrintTo(const Ownership& owner, std::ostream* out) {
  *out << "user " << owner.user << ", group " << owner.group;
}

// The owner and group of `path` (a link itself, not what it leads to);
// throws when it cannot be looked at.
Ownership OwnerOf(const std::string& path);

// The access rights of `path` (links followed: the file's own), set-user-ID,
// set-group-ID and sticky bits included; 0 when it cannot be looked at.
unsigned RightsOf(const std::string& path);

// The access-control list of `path` as getfacl prints its entries (no
// header, effective rights included). Throws when getfacl fails (the
// package "acl" is missing, say).
std::string AccessListOf(const std::string& path);

// Adds `entries` (setfacl -m syntax: "u:nobody:rw-", "d:u:nobody:rwx" for a
// folder's default list) to `path`; throws when setfacl fails.
void AddAccessEntries(const std::string& path, const std::string& entries);

// Debian's group "staff": a group that the unprivileged user (nobody) is not
// in. Throws when the system has no such group.
unsigned StaffGroup();

}  // namespace testsupport
