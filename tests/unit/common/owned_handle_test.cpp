// COwned and CLent on a handle kind whose release is written down: an owner gives each
// handle back exactly once (when it goes, when it is given another, when it is emptied),
// never the kind's null value, and not what it handed on; a lent handle is never given
// back. Two kinds, one whose null is 0 and one whose null is -1 (as for files), so that
// the template is seen to ask the kind for its null value.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "owned_handle.h"

namespace {

std::vector<int> g_released;

template <int kNull>
struct CountedTraits {
  using Handle = int;
  static Handle Null() { return kNull; }
  static void Release(Handle h) { g_released.push_back(h); }
};

template <typename Traits>
class OwnedHandleTest : public ::testing::Test {
 protected:
  using Owned = COwned<Traits>;
  using Lent = CLent<Traits>;

  void SetUp() override { g_released.clear(); }
  // A handle of the kind that is the other kind's null value: a real one here.
  static int OtherNull() { return Traits::Null() == 0 ? -1 : 0; }
};

// A copied owner would give its handle back twice; a lent handle has nothing to hand on.
static_assert(!std::is_copy_constructible_v<COwned<CountedTraits<0>>>);
static_assert(!std::is_copy_assignable_v<COwned<CountedTraits<0>>>);
static_assert(std::is_nothrow_move_constructible_v<COwned<CountedTraits<0>>>);
static_assert(std::is_copy_constructible_v<CLent<CountedTraits<0>>>);
static_assert(!std::is_constructible_v<COwned<CountedTraits<0>>, const CLent<CountedTraits<0>>&>,
              "an owner is never made from a lent handle");

using Kinds = ::testing::Types<CountedTraits<0>, CountedTraits<-1>>;
TYPED_TEST_SUITE(OwnedHandleTest, Kinds);

TYPED_TEST(OwnedHandleTest, ReleasesEachHandleOnceAndNeverTheNullValue) {
  using Owned = typename TestFixture::Owned;
  const int hOther = TestFixture::OtherNull();
  {
    const Owned none;
    EXPECT_FALSE(none);
    const Owned held(5);
    EXPECT_TRUE(held);
    const Owned other(hOther);
    EXPECT_TRUE(other) << "the other kind's null is a handle of this one";
    Owned emptied(7);
    emptied.Release();
    emptied.Release();  // a second time gives nothing back
    EXPECT_FALSE(emptied);
    EXPECT_EQ(emptied.Get(), TypeParam::Null());
  }
  EXPECT_EQ(g_released, (std::vector<int>{7, hOther, 5}));
}

TYPED_TEST(OwnedHandleTest, ReplacedHandlesAreReleasedAndDetachedOnesAreNot) {
  using Owned = typename TestFixture::Owned;
  {
    Owned owner(5);
    owner.Reset(7);
    EXPECT_EQ(g_released, (std::vector<int>{5}));
    owner.Reset(7);  // the same handle again is still held, not given back
    EXPECT_EQ(g_released, (std::vector<int>{5}));
    // A call that stores a handle: the one held goes first.
    int* pSlot = owner.Receive();
    EXPECT_EQ(g_released, (std::vector<int>{5, 7}));
    EXPECT_EQ(*pSlot, TypeParam::Null());
    *pSlot = 9;
    EXPECT_EQ(owner.Detach(), 9);
    EXPECT_EQ(owner.Get(), TypeParam::Null());
    owner.Reset(11);
  }
  EXPECT_EQ(g_released, (std::vector<int>{5, 7, 11})) << "9 was handed on";
}

TYPED_TEST(OwnedHandleTest, MovesHandOwnershipOnWithoutASecondRelease) {
  using Owned = typename TestFixture::Owned;
  {
    Owned first(5);
    Owned second(std::move(first));
    EXPECT_EQ(first.Get(), TypeParam::Null());
    EXPECT_EQ(second.Get(), 5);
    Owned third(7);
    third = std::move(second);  // third's own handle goes, 5 moves in
    EXPECT_EQ(g_released, (std::vector<int>{7}));
    EXPECT_EQ(second.Get(), TypeParam::Null());
    EXPECT_EQ(third.Get(), 5);
  }
  EXPECT_EQ(g_released, (std::vector<int>{7, 5}));
}

TYPED_TEST(OwnedHandleTest, LentHandlesAreNeverReleased) {
  using Owned = typename TestFixture::Owned;
  using Lent = typename TestFixture::Lent;
  {
    const Owned owner(5);
    {
      const Lent borrowed(owner);
      const Lent copy = borrowed;
      const Lent given(7);
      const Lent none;
      EXPECT_EQ(borrowed.Get(), 5);
      EXPECT_EQ(copy.Get(), 5);
      EXPECT_TRUE(given);
      EXPECT_FALSE(none);
    }
    EXPECT_TRUE(g_released.empty()) << "a lent handle was given back";
  }
  EXPECT_EQ(g_released, (std::vector<int>{5})) << "the owner gives back what it lent";
}

}  // namespace
