// qxBackEnd - a library's table of its own back ends: what runs behind a call that no program
// chooses (its own dialogs, boxes and encoders), kept in one struct of function members whose
// empty members stand for the library's own. No program installs it; a test puts a whole table
// of its own in for a scope (TBackEndScope) and gets the library's back again at its end. Main
// thread only.
#pragma once
#include <utility>

namespace kov {

template <class TTable>
class TBackEndScope {
public:
    // table: the library's table (its accessor's reference); replacement: the whole table used
    // while the scope lives.
    TBackEndScope(TTable& table, TTable replacement) : FTable(table), FSaved(std::move(table))
    {
        FTable = std::move(replacement);
    }
    ~TBackEndScope() { FTable = std::move(FSaved); }
    TBackEndScope(const TBackEndScope&) = delete;
    TBackEndScope& operator=(const TBackEndScope&) = delete;

private:
    TTable& FTable;
    TTable FSaved;
};

}  // namespace kov
