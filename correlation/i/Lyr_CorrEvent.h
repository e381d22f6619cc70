// Lyr_CorrEvent: the two process-wide deletion events.
//
// The container-deleted emitter notifies each listener when a container is destroyed; the
// manager-deleted emitter when a Lyr_CorrMgr is destroyed, before any of its objects is.
// Emitters do not own their listeners. Both are process-wide and locked: managers on
// different threads may delete at the same time, and listeners may be added and removed from
// any thread. A listener is called on the thread that deletes, so one listener may run on
// several threads at once and must guard its own state.
#ifndef LYR_CORR_EVENT_H
#define LYR_CORR_EVENT_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class Lyr_CorrContainer;
class Lyr_CorrMgr;

namespace Lyr_CorrEvent {

template <class T>
class Listener1 {
 public:
  virtual ~Listener1() = default;
  virtual void Notify(T value) = 0;
};

template <class T>
class Emitter1 {
 public:
  // A listener already registered is not added twice.
  void AddListener(Listener1<T>* listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
      m_listeners.push_back(listener);
  }
  // Once this returns, the listener is not called again: calls under way on other threads
  // are waited for (a listener must therefore not wait for a thread that removes it). A
  // listener may remove itself from within its Notify.
  void RemoveListener(Listener1<T>* listener) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) {
      std::size_t index = static_cast<std::size_t>(it - m_listeners.begin());
      m_listeners.erase(it);
      // Keep every walk under way on its next listener.
      for (Walk* walk : m_walks) {
        if (index < walk->next) --walk->next;
      }
    }
    const std::thread::id self = std::this_thread::get_id();
    m_idle.wait(lock, [&] {
      return std::none_of(m_walks.begin(), m_walks.end(), [&](const Walk* walk) {
        return walk->current == listener && walk->thread != self;
      });
    });
  }
  // Notifies every listener in list order, on the calling thread. The lock is not held
  // while a listener runs, so listeners may add, remove, delete and notify themselves.
  void Notify(T value) {
    Walk walk;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_walks.push_back(&walk);
    while (walk.next < m_listeners.size()) {
      Listener1<T>* listener = m_listeners[walk.next++];
      walk.current = listener;
      lock.unlock();
      try {
        listener->Notify(value);
      } catch (...) {
        lock.lock();
        EndWalk(walk);
        throw;
      }
      lock.lock();
      walk.current = nullptr;
      m_idle.notify_all();
    }
    EndWalk(walk);
  }
  // A copy of the listener list as it stands.
  std::vector<Listener1<T>*> GetListeners() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listeners;
  }

 private:
  // One notification under way: the index of its next listener and the one it is calling.
  struct Walk {
    std::size_t next = 0;
    Listener1<T>* current = nullptr;
    std::thread::id thread = std::this_thread::get_id();
  };
  // With the lock held.
  void EndWalk(Walk& walk) {
    m_walks.erase(std::find(m_walks.begin(), m_walks.end(), &walk));
    m_idle.notify_all();
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_idle;  // a walk has left a listener
  std::vector<Listener1<T>*> m_listeners;
  std::vector<Walk*> m_walks;
};

Emitter1<Lyr_CorrContainer*>& GetCorrContainerDeletedEmitter();
Emitter1<Lyr_CorrMgr*>& GetCorrMgrDeletedEmitter();

}  // namespace Lyr_CorrEvent

#endif  // LYR_CORR_EVENT_H
