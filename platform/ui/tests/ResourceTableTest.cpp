/*
 * Feeds small texts to the string, menu and accelerator loaders and checks what can be looked up
 * afterwards. The well-formed texts cover nesting, escapes and blanks; the malformed ones must
 * make the loader return false and leave an error that names the place. StripMenuText is checked
 * on its own.
 */
#include <gtest/gtest.h>

#include "platform/ui/ResourceTable.h"

TEST(ResourceTable, ReadsStringsMenusAndKeys) {
    CResourceTable t;
    ASSERT_TRUE(t.LoadStringsText(
        "# comment\n57600 Create a new document\\nNew\n59136 X  Coordinate\n59138       \n"));
    EXPECT_EQ(t.GetString(57600), "Create a new document\nNew");
    EXPECT_EQ(t.GetString(59136), "X  Coordinate");
    // Only the first blank after the id is a separator: seven blanks in the text leave a string of
    // six.
    EXPECT_EQ(t.GetString(59138), "      ");  // blanks that size a status pane
    EXPECT_FALSE(t.HasString(1));

    ASSERT_TRUE(
        t.LoadMenusText("MENU 128\n POPUP &File\n  ITEM 57600 &New\\tCtrl+N\n  SEPARATOR\n"
                        "  POPUP &More\n   ITEM 57601 &Open...\n  END\n END\nEND\n"));
    const CMenuResourceItem* menu = t.GetMenu(128);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 1u);
    // The separator and the nested popup count as items beside New, which makes three.
    ASSERT_EQ(menu->items[0].items.size(), 3u);
    EXPECT_EQ(menu->items[0].items[0].text, "&New\tCtrl+N");
    EXPECT_EQ(t.FindMenuText(128, 57601), "Open...");
    EXPECT_EQ(t.FindMenuText(128, 57602), "");

    ASSERT_TRUE(t.LoadAcceleratorsText("ACCELERATORS 128\n Ctrl+N 57600\n Ctrl+Shift+F10 34024\nEND\n"));
    auto keys = t.GetAccelerators(128);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].key, QKeySequence("Ctrl+Shift+F10"));
    EXPECT_EQ(keys[1].id, 34024u);
}

TEST(ResourceTable, MalformedFilesNameTheLine) {
    struct Case {
        int kind;  // 0 strings, 1 menus, 2 keys
        const char* text;
        const char* where;
    };
    // In the third case the single END closes the popup, so the menu is still open when the text
    // ends.
    const Case cases[] = {
        {0, "12 ok\nabc text\n", "line 2"},
        {1, "MENU 1\nPOPUP x\nITEM y z\nEND\nEND\n", "line 3"},
        {1, "MENU 1\nPOPUP x\nEND\n", "no END"},
        {1, "ITEM 1 x\n", "line 1"},
        {2, "ACCELERATORS 5\nCtrl+N\nEND\n", "line 2"},
    };
    for (const Case& c : cases) {
        CResourceTable t;
        bool ok = c.kind == 0   ? t.LoadStringsText(c.text)
                  : c.kind == 1 ? t.LoadMenusText(c.text)
                                : t.LoadAcceleratorsText(c.text);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(t.Error().contains(c.where)) << t.Error().toStdString();
    }
}

TEST(ResourceTable, StripMenuText) {
    EXPECT_EQ(StripMenuText("&Save\tCtrl+S"), "Save");
    // A doubled & stands for one literal &, while a single one is dropped.
    EXPECT_EQ(StripMenuText("Fish && &Chips"), "Fish & Chips");
}
