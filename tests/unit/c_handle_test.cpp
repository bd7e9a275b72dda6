// The owners of C handles: each frees its handle exactly once, with the function named for its
// type, and a handle moved or given up is freed by no one else.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <type_traits>
#include <utility>
#include <vector>

#include "desktop/c_handle.h"
#include "desktop/unique_fd.h"

namespace {

struct Widget {
  int id = 0;
};

// What the free functions below were called with, in order.
std::vector<int> freed;

void free_widget(Widget* widget) { freed.push_back(widget->id); }
int free_untyped(void* data) {
  freed.push_back(static_cast<Widget*>(data)->id);
  return -1;  // a status that the owner has no use for
}
int free_number(int number) {
  freed.push_back(number);
  return 0;
}

using WidgetHandle = desktop::CHandle<free_widget>;
using UntypedHandle = desktop::CHandle<free_untyped, Widget>;
using NumberHandle = desktop::CNumberHandle<free_number, -1>;

static_assert(std::is_same_v<WidgetHandle::element_type, Widget>, "the type comes from the free function");
static_assert(std::is_same_v<UntypedHandle::element_type, Widget>);
static_assert(sizeof(WidgetHandle) == sizeof(Widget*), "the deleter takes no room");
static_assert(!std::is_copy_constructible_v<NumberHandle>);

class CHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { freed.clear(); }
};

TEST_F(CHandleTest, PointerHandlesAreFreedOnceByTheirFunction) {
  Widget one{1};
  Widget two{2};
  Widget three{3};
  {
    WidgetHandle a(&one);
    WidgetHandle b(std::move(a));
    EXPECT_FALSE(a);
    UntypedHandle c(&two);
    WidgetHandle none;
    WidgetHandle given_up(&three);
    static_cast<void>(given_up.release());
  }
  EXPECT_EQ(freed, (std::vector<int>{2, 1}));
}

TEST_F(CHandleTest, NumberHandlesAreFreedOnceAndNeverTheEmptyValue) {
  {
    NumberHandle empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), -1);

    NumberHandle a(10);
    NumberHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 10);

    NumberHandle c(20);
    c = std::move(b);  // frees 20, holds 10
    EXPECT_EQ(c.get(), 10);
    c = std::move(c);  // a self-move keeps what it holds
    EXPECT_EQ(c.get(), 10);

    NumberHandle d(30);
    d.reset(40);  // frees 30
    EXPECT_EQ(d.release(), 40);
    EXPECT_FALSE(d);

    NumberHandle zero(0);  // only the empty value stands for no handle
    EXPECT_TRUE(zero);
  }
  EXPECT_EQ(freed, (std::vector<int>{20, 30, 0, 10}));
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST_F(CHandleTest, AFileDescriptorIsClosedWithItsOwner) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
  {
    const desktop::UniqueFd read_end(ends[0]);
    desktop::UniqueFd write_end(ends[1]);
    EXPECT_TRUE(is_open(ends[0]));
    write_end.reset();
    EXPECT_FALSE(is_open(ends[1]));
    EXPECT_TRUE(is_open(ends[0]));
  }
  EXPECT_FALSE(is_open(ends[0]));
}

}  // namespace
