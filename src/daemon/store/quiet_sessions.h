#pragma once
// The sessions whose stored attention a keystroke would not change (neither needs_input nor
// unread_result), so that input can be queued without reading the database. Only what was
// read from the database is recorded here, and every write of a mark that input clears takes
// the session out again; a session that is not recorded is simply looked up.

#include <mutex>
#include <unordered_set>

#include "proto/ids.h"
#include "proto/model.h"

namespace wexl {

class QuietSessions {
 public:
  bool contains(const SessionId& id) {
    std::lock_guard lock(mutex_);
    return ids_.contains(id.str());
  }
  // Called with the database lock held, after reading the session's mark.
  void insert(const SessionId& id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id.str());
  }
  // Called with the database lock held, before a write that may set such a mark.
  void erase(const SessionId& id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id.str());
  }

 private:
  std::mutex mutex_;  // guards ids_; taken alone, or inside the database lock
  std::unordered_set<std::string> ids_;
};

// Whether input clears this mark.
inline bool input_clears(AttentionState attention) {
  return attention == AttentionState::needs_input || attention == AttentionState::unread_result;
}

}  // namespace wexl
