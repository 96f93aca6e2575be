// The interface texts of a test: the base seam as it stands (as the test main or the program's
// wiring installed it), its translation the test's, installed whole for the scope and put back
// as it was at its end.
#pragma once
#include "BaseSeam.h"
#include <utility>

namespace kov::test {

class TTranslationScope {
public:
    explicit TTranslationScope(TTranslateFunc translate)
        : FScope(BaseSeam(), WithTranslation(std::move(translate)))
    {
    }
    // The translation that stood before the scope (the language files', say): empty when none.
    static const TTranslateFunc& Current() { return BaseSeam().Get().Translate; }

private:
    static TBaseSeam WithTranslation(TTranslateFunc translate)
    {
        TBaseSeam seam = BaseSeam().Get();
        seam.Translate = std::move(translate);
        return seam;
    }
    TSeamScope<TBaseSeam> FScope;
};

}  // namespace kov::test
