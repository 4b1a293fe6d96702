#pragma once

// Ids of the main frame's bars, status panes and menus.
enum : unsigned int {
    IDR_MAINFRAME = 128,  // no-document menu, keys, start toolbar
    IDR_DOCUMENT = 177,   // document menu and keys
    IDW_FILE_BAR = 660,
    IDW_VIEW_BAR = 554,
    IDW_NAVIGATION_BAR = 559,
    IDW_MEASURE_BAR = 577,
    IDW_SELECT_BAR = 751,
    IDW_HOTSPOT_BAR = 579,
    IDW_TAKEOFF_BAR = 581,
    IDW_MARKUP_BAR = 945,
    IDW_AUTH_BAR = 876,
    IDW_CART_BAR = 821,
    IDW_DOWNLOAD_BAR = 948,
    IDW_TOOLS_BAR = 946,
    IDW_PRINT_BAR = 790,
    IDW_SCALE_BAR = 789,
    IDW_SYMBOLS_BAR = 970,
    IDW_ANNOTATION_BAR = 972,
    IDW_HIGHLIGHT_BAR = 984,
    IDW_ARROW_BAR = 985,
    IDW_START_BAR = 128,
    IDW_PAGE_BAR = 32782,
    IDW_INFO_BAR = 33975,
    IDW_MAG_BAR = 34064,
    ID_INDICATOR_PANE1 = 59138,
    ID_INDICATOR_X = 59136,
    ID_INDICATOR_Y = 59137,
    ID_INDICATOR_PANE4 = 59139,
    IDC_SCALE_STATIC = 65535,
};

// Dialog templates and their controls.
enum : unsigned int {
    IDD_ABOUTBOX = 100,
    IDC_ABOUT_VERSION = 1444,
    IDC_ABOUT_BUILD = 1445,
    IDD_MESSAGE = 793,
    IDC_MESSAGE_TEXT = 1474,
    IDC_MESSAGE_DONT_SHOW = 1475,
};
