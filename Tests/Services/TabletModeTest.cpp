// Tablet mode: Linux desktops have none, yet listeners are kept and told.
#include "qxTabletUtils.h"
#include <gtest/gtest.h>
#include <vector>

namespace kov {
namespace tablet_test {

struct TListener {
    std::vector<int>* Order;
    int Id;
    void Changed(TRefObject*) { Order->push_back(Id); }
};

TEST(TabletMonitor, ListenersAreToldNewestFirstUntilFreed)
{
    EXPECT_FALSE(IsTabletMode(nullptr));
    std::vector<int> order;
    TListener one{&order, 1}, two{&order, 2}, three{&order, 3};
    auto m1 = TRef<TTabletMonitor>::Adopt(CreateTabletMonitor(TNotifyMethod(&one, &TListener::Changed)));
    auto m2 = TRef<TTabletMonitor>::Adopt(CreateTabletMonitor(TNotifyMethod(&two, &TListener::Changed)));
    auto m3 = TRef<TTabletMonitor>::Adopt(CreateTabletMonitor(TNotifyMethod(&three, &TListener::Changed)));
    NotifyTabletModeChanged();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    m2 = nullptr;  // from the middle of the list
    order.clear();
    NotifyTabletModeChanged();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    m3 = nullptr;
    m1 = nullptr;
    order.clear();
    NotifyTabletModeChanged();
    EXPECT_TRUE(order.empty());
}

}  // namespace tablet_test
}  // namespace kov
