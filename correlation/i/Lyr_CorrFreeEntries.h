// Lyr_CorrFreeEntries: the empty entries of a shared-data table, lowest first, so that a new
// record takes the lowest empty entry without scanning the table.
#ifndef LYR_CORR_FREE_ENTRIES_H
#define LYR_CORR_FREE_ENTRIES_H

#include <functional>
#include <queue>
#include <vector>

class Lyr_CorrFreeEntries {
 public:
  bool IsEmpty() const { return m_entries.empty(); }
  // The lowest empty entry, which is no longer counted as empty. Only when !IsEmpty().
  unsigned int Take() {
    unsigned int index = m_entries.top();
    m_entries.pop();
    return index;
  }
  // `index` has just become empty (each entry at most once until it is taken again).
  void Give(unsigned int index) { m_entries.push(index); }
  void Clear() { m_entries = Queue(); }

 private:
  using Queue =
      std::priority_queue<unsigned int, std::vector<unsigned int>, std::greater<unsigned int>>;
  Queue m_entries;
};

#endif  // LYR_CORR_FREE_ENTRIES_H
