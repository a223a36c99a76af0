#pragma once

#include <mutex>

// A re-entrant lock: the thread that holds it may enter again and must leave as often as it
// entered. Sections are not ordered; a caller that takes two takes them in a fixed order.
class CCriticalSection {
 public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a section from construction until Unlock or destruction, whichever comes first; the
// section is left exactly once. The section must outlive the lock.
class CAutoLock {
 public:
  [[nodiscard]] explicit CAutoLock(CCriticalSection& section) : section_(&section) {
    section_->Enter();
    held_ = true;
  }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;
  ~CAutoLock() { Unlock(); }

  void Unlock() {
    if (!held_) return;
    section_->Leave();
    held_ = false;
  }

 private:
  CCriticalSection* section_;
  bool held_ = false;
};

// Holds a section for its whole lifetime. The section must outlive the lock.
class CScopeLock {
 public:
  [[nodiscard]] explicit CScopeLock(CCriticalSection& section) : section_(&section) {
    section_->Enter();
  }
  CScopeLock(const CScopeLock&) = delete;
  CScopeLock& operator=(const CScopeLock&) = delete;
  ~CScopeLock() { section_->Leave(); }

 private:
  CCriticalSection* section_;
};
