// Lyr_CorrEvent: the two process-wide deletion events.
//
// The container-deleted emitter notifies each listener when a container is destroyed; the
// manager-deleted emitter when a Lyr_CorrMgr is destroyed, before any of its objects is.
// Emitters do not own their listeners. A listener may remove itself (and only itself) from
// within Notify. Process-wide and unlocked: one thread at a time.
#ifndef LYR_CORR_EVENT_H
#define LYR_CORR_EVENT_H

#include <algorithm>
#include <cstddef>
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
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
      m_listeners.push_back(listener);
  }
  void RemoveListener(Listener1<T>* listener) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end()) return;
    std::size_t index = static_cast<std::size_t>(it - m_listeners.begin());
    m_listeners.erase(it);
    if (m_notifying && index < m_next) --m_next;  // keep the walk on the next listener
  }
  // Notifies every listener in list order.
  void Notify(T value) {
    bool outer = !m_notifying;
    std::size_t savedNext = m_next;
    m_notifying = true;
    for (m_next = 0; m_next < m_listeners.size();) {
      Listener1<T>* listener = m_listeners[m_next++];
      listener->Notify(value);
    }
    m_next = savedNext;
    if (outer) m_notifying = false;
  }
  const std::vector<Listener1<T>*>& GetListeners() const { return m_listeners; }

 private:
  std::vector<Listener1<T>*> m_listeners;
  std::size_t m_next = 0;
  bool m_notifying = false;
};

Emitter1<Lyr_CorrContainer*>& GetCorrContainerDeletedEmitter();
Emitter1<Lyr_CorrMgr*>& GetCorrMgrDeletedEmitter();

}  // namespace Lyr_CorrEvent

#endif  // LYR_CORR_EVENT_H
