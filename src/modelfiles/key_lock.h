// The lock of an algorithm key's published files, its record and target
// statistics: a training stores them holding it exclusively, and a
// prediction reads them holding it shared, so a reader in this process sees
// every one of those files from the same training. Keys share a fixed set of
// locks (a key's hash picks one), so requests naming any keys at all cost no
// memory. A waiting writer goes before readers that come after it, so that a
// steady stream of predictions cannot hold a training's store back.
#pragma once

#include <pthread.h>

#include <string>

namespace modelfiles {

class KeyLock {
 public:
  // The lock of key (the same object for the same key, throughout the process).
  static KeyLock& For(const std::string& key);

  KeyLock();
  ~KeyLock();
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;

  // The standard lock interfaces (std::unique_lock, std::shared_lock).
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t rwlock_;
};

}  // namespace modelfiles
