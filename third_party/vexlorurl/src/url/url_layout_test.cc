/*
 * Tests for TextRange and UrlLayout. FullLayout builds hand-set offsets for the URL shown in the
 * index ruler above it. The tests check a default layout, OffsetBefore with every component
 * present and with some missing, TotalLength, and how copying and assignment treat the inner
 * record.
 */
#include "third_party/vexlorurl/src/url/url_layout.h"

#include "gtest/gtest.h"

namespace url {
namespace {

// "http://u:p@h:81/p?q#r"
//  0123456789012345678901
UrlLayout FullLayout() {
  UrlLayout layout;
  layout.scheme = TextRange(0, 4);
  layout.username = TextRange(7, 1);
  layout.password = TextRange(9, 1);
  layout.host = TextRange(11, 1);
  layout.port = TextRange(13, 2);
  layout.path = TextRange(15, 2);
  layout.query = TextRange(18, 1);
  layout.fragment = TextRange(20, 1);
  return layout;
}

TEST(TextRangeTest, Basics) {
  TextRange range;
  EXPECT_FALSE(range.is_present());
  EXPECT_EQ(range.begin, 0);
  // FromBounds(3, 3) is present with length 0, so it is not non-empty.
  range = TextRange::FromBounds(3, 3);
  EXPECT_TRUE(range.is_present());
  EXPECT_FALSE(range.is_nonempty());
  range = TextRange(2, 5);
  EXPECT_EQ(range.end(), 7);
  range.reset();
  EXPECT_EQ(range, TextRange());
}

TEST(UrlLayoutTest, NewLayoutIsEmpty) {
  UrlLayout layout;
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    EXPECT_FALSE(layout.component(i).is_present());
  }
  EXPECT_EQ(layout.inner_layout(), nullptr);
  // With nothing present, the offset starts at 0.
  EXPECT_EQ(layout.TotalLength(), 0);
}

TEST(UrlLayoutTest, OffsetBeforeAllPresent) {
  const UrlLayout layout = FullLayout();
  struct Case {
    UrlLayout::ComponentType type;
    bool delimiter;
    int32_t expected;
  };
  const Case cases[] = {
      {UrlLayout::kScheme, false, 0},    {UrlLayout::kUsername, false, 7},
      {UrlLayout::kPassword, false, 9},  {UrlLayout::kHost, false, 11},
      {UrlLayout::kPort, true, 12},      {UrlLayout::kPort, false, 13},
      {UrlLayout::kPath, false, 15},     {UrlLayout::kQuery, true, 17},
      {UrlLayout::kQuery, false, 18},    {UrlLayout::kFragment, true, 19},
      {UrlLayout::kFragment, false, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout.OffsetBefore(c.type, c.delimiter), c.expected)
        << c.type << " " << c.delimiter;
  }
  // The fragment (20, 1) ends at 21.
  EXPECT_EQ(layout.TotalLength(), 21);
}

TEST(UrlLayoutTest, OffsetBeforeMissingComponents) {
  // "http://h/p" with no port, query or fragment.
  UrlLayout layout;
  layout.scheme = TextRange(0, 4);
  layout.host = TextRange(7, 1);
  layout.path = TextRange(8, 2);
  // An absent username falls through to the next present component, the host at 7.
  EXPECT_EQ(layout.OffsetBefore(UrlLayout::kUsername, false), 7);
  // With no port, the path start 8 is returned whatever the delimiter flag.
  EXPECT_EQ(layout.OffsetBefore(UrlLayout::kPort, true), 8);
  // With no query, the end of the path, 10, is returned.
  EXPECT_EQ(layout.OffsetBefore(UrlLayout::kQuery, true), 10);
  EXPECT_EQ(layout.OffsetBefore(UrlLayout::kFragment, false), 10);
  EXPECT_EQ(layout.TotalLength(), 10);

  // "about:" has only a scheme.
  UrlLayout about;
  about.scheme = TextRange(0, 5);
  // The scheme ends at 5 and +1 steps over the ":".
  EXPECT_EQ(about.TotalLength(), 6);
  // "http://h?x" query after the host.
  UrlLayout query_only;
  query_only.scheme = TextRange(0, 4);
  query_only.host = TextRange(7, 1);
  query_only.query = TextRange(9, 1);
  // With no path, the next component is the query at 9, and its "?" at 8 is returned.
  EXPECT_EQ(query_only.OffsetBefore(UrlLayout::kPath, false), 8);
  EXPECT_EQ(query_only.TotalLength(), 10);
}

TEST(UrlLayoutTest, CopiesInnerRecordDeeply) {
  UrlLayout outer = FullLayout();
  UrlLayout inner;
  inner.scheme = TextRange(11, 4);
  outer.set_inner_layout(inner);

  UrlLayout copy(outer);
  ASSERT_NE(copy.inner_layout(), nullptr);
  // Different pointers show the inner record was copied, not shared.
  EXPECT_NE(copy.inner_layout(), outer.inner_layout());
  EXPECT_EQ(copy.inner_layout()->scheme, TextRange(11, 4));
  // Changing the copy must leave the original untouched.
  copy.mutable_inner_layout()->scheme = TextRange(1, 1);
  EXPECT_EQ(outer.inner_layout()->scheme, TextRange(11, 4));

  // Assignment reuses the target's inner record, and removes it when the source
  // has none.
  UrlLayout target;
  // The target gets an inner record first, so the assignment takes the in-place branch and keeps
  // the same allocation.
  target.set_inner_layout(UrlLayout());
  const UrlLayout* kept = target.inner_layout();
  target = outer;
  EXPECT_EQ(target.inner_layout(), kept);
  EXPECT_EQ(target.inner_layout()->scheme, TextRange(11, 4));
  // Assigning a temporary uses the defaulted move, which takes the temporary's null inner pointer.
  target = UrlLayout();
  EXPECT_EQ(target.inner_layout(), nullptr);

  // Self-assignment through a reference hits the guard and must keep the inner record.
  UrlLayout& self = outer;
  outer = self;
  ASSERT_NE(outer.inner_layout(), nullptr);
  EXPECT_EQ(outer.inner_layout()->scheme, TextRange(11, 4));
}

}  // namespace
}  // namespace url
