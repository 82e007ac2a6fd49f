#pragma once

#include "JobList.h"

#include <functional>

// Which of the file list page's buttons may be pressed: Convert, and Remove, Up and Down, from what
// happens to the job list and to the view's selection:
// - an addition that ends with rows in the list (files chosen, dropped or found, or a dialog cancelled
//   over a list that has rows) enables all four;
// - a removal that leaves rows enables Remove, Up and Down, one that leaves none disables all four, as
//   does clearing the list;
// - the view's selection (a click, a right click, Select All) enables Remove, Up and Down exactly
//   when it holds a row;
// - moving rows changes nothing.
// Plain C++ over the list's events, so that the job list's own tests follow the rules too.
class ListButtons final : public JobListListener {
  public:
    // Listens to `list` from now on, until destroyed.
    explicit ListButtons(JobList& list) : list_(list) { list_.addListener(this); }
    ~ListButtons() override { list_.removeListener(this); }
    ListButtons(const ListButtons&) = delete;
    ListButtons& operator=(const ListButtons&) = delete;

    bool convertEnabled() const { return convert_; }
    bool editEnabled() const { return edit_; } // Remove, Up and Down

    // Called after every change of either.
    std::function<void()> changed;

    // The view's selection now holds `count` rows.
    void selectionCounted(int count) { set(convert_, count > 0); }

    void addingEnded() override {
        if (list_.rowCount() > 0) set(true, true);
    }
    void rowsRemoved() override { list_.rowCount() > 0 ? set(convert_, true) : set(false, false); }
    void reset() override { set(false, false); }

  private:
    void set(bool convert, bool edit) {
        convert_ = convert;
        edit_ = edit;
        if (changed) changed();
    }

    JobList& list_;
    bool convert_ = false;
    bool edit_ = false;
};
