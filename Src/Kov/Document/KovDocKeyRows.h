// KovDocKeyRows - option rows bound to a key of the show document, named as the stores name the
// key.
#pragma once
#include "KovShowDocument.h"

namespace kov {

// An option row bound to a key (BindDocKey, BindDocKeyMatch) and named as the store names the
// key, "::<name>:<the text a block without the key shows>" ("::<name>=<value>:..." for a row
// of one value), the name a page's rows are looked up by.
template <class C>
UnicodeString DocKeyRowName(const TDocKeyOf<C>& key, const typename C::TValue& shown)
{
    return u"::" + UnicodeString(key.Name) + u":" + DocText(key, shown);
}
template <class TRow, class C>
TRow* BindKeyRow(TRow* row, const TDocKeyOf<C>& key)
{
    row->Bind(BindDocKey(key));
    row->SetName(DocKeyRowName(key, typename C::TValue(key.Default)));
    return row;
}
template <class TRow, class C>
TRow* BindKeyRow(TRow* row, const TDocKeyOf<C>& key,
                 const std::type_identity_t<typename C::TValue>& missing)
{
    row->Bind(BindDocKey(key, missing));
    row->SetName(DocKeyRowName(key, missing));
    return row;
}
template <class TRow>
TRow* BindKeyMatchRow(TRow* row, const TDocIntKey& key, int32_t value)
{
    row->Bind(BindDocKeyMatch(key, value));
    row->SetName(u"::" + UnicodeString(key.Name) + u"=" + DocText(key, value) + u":" +
                 (key.Default == value ? u"1" : u""));
    return row;
}

}  // namespace kov
