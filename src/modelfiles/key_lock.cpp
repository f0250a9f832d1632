/*
 * Hashes a key onto one of 64 process-wide reader-writer locks and wraps the pthread calls so that
 * standard lock guards can drive them.
 */
#include "modelfiles/key_lock.h"

#include <array>
#include <functional>

namespace modelfiles {
namespace {

constexpr size_t kLocks = 64;

}  // namespace

KeyLock& KeyLock::For(const std::string& key) {
  static std::array<KeyLock, kLocks> locks;
  // Different keys can share a lock, so a thread holding one key's lock must not take another's:
  // it could wait for itself.
  return locks[std::hash<std::string>{}(key) % kLocks];
}

KeyLock::KeyLock() {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  // glibc lets a waiting writer go first only with the nonrecursive kind, so a thread must not
  // take the shared lock again while holding it.
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&rwlock_, &attributes);
  pthread_rwlockattr_destroy(&attributes);
}

KeyLock::~KeyLock() { pthread_rwlock_destroy(&rwlock_); }

void KeyLock::lock() { pthread_rwlock_wrlock(&rwlock_); }
void KeyLock::unlock() { pthread_rwlock_unlock(&rwlock_); }
void KeyLock::lock_shared() { pthread_rwlock_rdlock(&rwlock_); }
void KeyLock::unlock_shared() { pthread_rwlock_unlock(&rwlock_); }

}  // namespace modelfiles
