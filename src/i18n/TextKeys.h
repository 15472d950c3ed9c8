#pragma once

#include "i18n/TextSource.h"

#include <array>
#include <string>
#include <string_view>

// The keys under which the program looks its texts up in a language file, grouped by the window that shows them.
// Code names a text by these constants, never by a literal.
namespace keyvane::i18n::keys {

// Main window.
inline constexpr std::string_view kMainCaption = "MAIN_CAPTION";
inline constexpr std::string_view kMainHelpPrompt = "MAIN_HELP_PROMPT";
inline constexpr std::string_view kMainClosePrompt = "MAIN_CLOSE_PROMPT";
inline constexpr std::string_view kMainMinimizePrompt = "MAIN_MINIMIZE_PROMPT";
inline constexpr std::string_view kMainMenuPrompt = "MAIN_MENU_PROMPT";
inline constexpr std::string_view kMainPromptDefault = "MAIN_PROMPT_DEFAULT";
inline constexpr std::string_view kMainPromptInport = "MAIN_PROMPT_INPORT";
inline constexpr std::string_view kMainSwitchFunctionText = "MAIN_SWITCH_FUNCTION_TEXT";
inline constexpr std::string_view kMainSwitchColorText = "MAIN_SWITCH_COLOR_TEXT";
inline constexpr std::string_view kMainNoDevicePrompt = "MAIN_NO_DEVICE_PROMPT";
// Texts of our own: the data folder cannot be used; a file of the program's could not be written (path, reason).
inline constexpr std::string_view kMainDataFolderError = "MAIN_DATA_FOLDER_ERROR";
inline constexpr std::string_view kMainSaveFailed = "MAIN_SAVE_FAILED";
// Our own: Restore loaded the file but could not send it to the keyboard (Apply stays enabled).
inline constexpr std::string_view kMainRestoreNotSent = "MAIN_RESTORE_NOT_SENT";
inline constexpr std::string_view kProfile1 = "PROFILE_1";
inline constexpr std::string_view kProfile2 = "PROFILE_2";
inline constexpr std::string_view kProfile3 = "PROFILE_3";
inline constexpr std::string_view kProfileMacro = "PROFILE_MACRO";
inline constexpr std::string_view kProfileManagerButton = "PROFILE_MANAGER_BUTTON"; // our own: control 1005
inline constexpr std::string_view kProfileDefault = "PROFILE_DEFAULT";
inline constexpr std::string_view kProfileOk = "PROFILE_OK";
inline constexpr std::string_view kProfileCancle = "PROFILE_CANCLE";
inline constexpr std::string_view kProfileApply = "PROFILE_APPLY";
inline constexpr std::string_view kMenu1 = "MENU_1";
inline constexpr std::string_view kMenu2 = "MENU_2";
// Our own: the button menu's entries that take back and redo edits not yet applied.
inline constexpr std::string_view kMenuUndo = "MENU_UNDO";
inline constexpr std::string_view kMenuRedo = "MENU_REDO";
// Descriptions in the file filter of the backup and restore dialogs.
inline constexpr std::string_view kFileFilterProfiles = "FILE_FILTER_PROFILES";
inline constexpr std::string_view kFileFilterAll = "FILE_FILTER_ALL";

// Tray icon and its menu.
inline constexpr std::string_view kKeyboardTrayDesc = "KEYBOARD_TRAY_DESC";
inline constexpr std::string_view kIdsTrayTipKeyboard = "IDS_TrayTip_Keyboard";
inline constexpr std::string_view kMenu11 = "MENU_11";
inline constexpr std::string_view kMenu22 = "MENU_22";
inline constexpr std::string_view kMenu33 = "MENU_33";

// About box.
inline constexpr std::string_view kLangAboutTitle = "LANG_ABOUT_TITLE";
inline constexpr std::string_view kGuanyuJieshao = "GUANYU_JIESHAO";
inline constexpr std::string_view kGuanyuBanquan = "GUANYU_BANQUAN";
inline constexpr std::string_view kLangAboutOk = "LANG_ABOUT_OK";

// Profile manager, profile switching, import and keyboard arrival.
inline constexpr std::string_view kProfileFormatError = "PROFILE_FORMAT_ERROR"; // format: one text
inline constexpr std::string_view kMainDefaultMatrixPrompt = "MAIN_DEFAULT_MATRIX_PROMPT";
inline constexpr std::string_view kProfileNew = "PROFILE_NEW";
inline constexpr std::string_view kDefaultProfileName = "DEFAULT_PROFILE_NAME";
inline constexpr std::string_view kProfileTip = "PROFILE_TIP";
inline constexpr std::string_view kProfileSelectPrompt = "PROFILE_SELECT_PROMPT";
inline constexpr std::string_view kProfileSeelctPrompt2 = "PROFILE_SEELCT_PROMPT2";
inline constexpr std::string_view kProfileSwitchFailed = "PROFILE_SWITCH_FAILED"; // format: one integer

// Assignment captions (tool-tips of the key buttons) and the checks of Apply. A tool-tip is the key's name, then
// KEY_PROMPT_SET, then for a single key, macro, media key or function its KEY_PROMPT_* text, the target's name and
// ")"; the texts carry their own blanks.
inline constexpr std::string_view kKeyPromptSet = "KEY_PROMPT_SET";
inline constexpr std::string_view kKeyPromptSingle = "KEY_PROMPT_SINGLE";
inline constexpr std::string_view kKeyPromptMacro = "KEY_PROMPT_MACRO";
inline constexpr std::string_view kKeyPromptMedia = "KEY_PROMPT_MEDIA";
inline constexpr std::string_view kKeyPromptFunction = "KEY_PROMPT_FUNCTION";
inline constexpr std::string_view kApplyPrompt = "APPLY_PROMPT";
inline constexpr std::string_view kExtraMacroTooLong = "EXTRA_MACRO_TOO_LONG";
inline constexpr std::string_view kExtraProfileSpaceTight = "EXTRA_PROFILE_SPACE_TIGHT";

// Key-setting and macro editor.
inline constexpr std::string_view kATop = "A_TOP";
inline constexpr std::string_view kAUp = "A_UP";
inline constexpr std::string_view kADown = "A_DOWN";
inline constexpr std::string_view kABottom = "A_BOTTOM";
inline constexpr std::string_view kARecord = "A_RECORD";
inline constexpr std::string_view kADelete = "A_DELETE";
inline constexpr std::string_view kAClear = "A_CLEAR";
inline constexpr std::string_view kCompositePromptClear = "COMPOSITE_PROMPT_CLEAR";
inline constexpr std::string_view kCompositePromptOsk = "COMPOSITE_PROMPT_OSK";
inline constexpr std::string_view kFunctionKey = "FUNCTION_KEY";
inline constexpr std::string_view kFunctionTishi = "FUNCTION_TISHI";
inline constexpr std::string_view kIdsMacroKbKey = "IDS_MACRO_KB_KEY";
inline constexpr std::string_view kIdsMacroMouKey = "IDS_MACRO_MOU_KEY";
inline constexpr std::string_view kKeySettingTishi = "KEY_SETTING_TISHI";
inline constexpr std::string_view kMacroOk = "MACRO_OK";
inline constexpr std::string_view kMacroCancle = "MACRO_CANCLE";
inline constexpr std::string_view kMacroCycles = "MACRO_CYCLES";
inline constexpr std::string_view kMacroEditTishi = "MACRO_EDIT_TISHI";
inline constexpr std::string_view kMacroNameSetting = "MACRO_NAME_SETTING";
inline constexpr std::string_view kMacroSetting = "MACRO_SETTING";
inline constexpr std::string_view kMediaEditTishi = "MEDIA_EDIT_TISHI";
inline constexpr std::string_view kMultiMedia = "MULTI_MEDIA";
inline constexpr std::string_view kRecordDelay = "RECORD_DELAY";
inline constexpr std::string_view kSingleKey = "SINGLE_KEY";
inline constexpr std::string_view kSingleStatic = "SINGLE_STATIC";
inline constexpr std::string_view kMacroActionErrDelayMax = "MACRO_ACTION_ERR_DELAY_MAX"; // format: one integer
inline constexpr std::string_view kMacroActionErrModify = "MACRO_ACTION_ERR_MODIFY";
inline constexpr std::string_view kMacroErrMax = "MACRO_ERR_MAX"; // format: one integer
// The number of a new macro follows MACRO_NEW_PREFIX directly.
inline constexpr std::string_view kMacroNewPrefix = "MACRO_NEW_PREFIX";
inline constexpr std::string_view kMacroActionRecord = "MACRO_ACTION_RECORD";
inline constexpr std::string_view kMacroActionStopRecord = "MACRO_ACTION_STOP_RECORD";
inline constexpr std::string_view kMacroActionClearConfirm = "MACRO_ACTION_CLEAR_CONFIRM";
// Texts of this program's own: the editor's Apply button and the macro-memory meter of the macro page.
inline constexpr std::string_view kMacroApply = "MACRO_APPLY";
inline constexpr std::string_view kMacroMemory = "MACRO_MEMORY";
inline constexpr std::string_view kMacroMemoryUsed = "MACRO_MEMORY_USED";       // format: bytes used, capacity
inline constexpr std::string_view kMacroMemoryUnknown = "MACRO_MEMORY_UNKNOWN"; // format: bytes used
// Asked at Apply when the library will not fit the keyboard's macro memory; format: bytes needed, capacity.
inline constexpr std::string_view kMacroMemoryFullConfirm = "MACRO_MEMORY_FULL_CONFIRM";

// Pointer list of the single-key page (names of catalogue keys).
inline constexpr std::string_view kIdsKeyboardMouLeft = "IDS_KEYBOARD_MOU_LEFT";
inline constexpr std::string_view kIdsKeyboardMouRight = "IDS_KEYBOARD_MOU_RIGHT";
inline constexpr std::string_view kIdsKeyboardMouMiddle = "IDS_KEYBOARD_MOU_MIDDLE";
inline constexpr std::string_view kIdsKeyboardRollUp = "IDS_KEYBOARD_ROLL_UP";
inline constexpr std::string_view kIdsKeyboardRollDown = "IDS_KEYBOARD_ROLL_DOWN";

// Macro library, step list and recorder.
inline constexpr std::string_view kMacroDeleteConfirmOfKeys = "MACRO_DELETE_CONFIRM_OF_KEYS";
inline constexpr std::string_view kMacroActionRecordDelay = "MACRO_ACTION_RECORD_DELAY";
inline constexpr std::string_view kMacroKeysTishi = "MACRO_KEYS_TISHI";
inline constexpr std::string_view kMacroActionTishi = "MACRO_ACTION_TISHI";
inline constexpr std::string_view kMacroDelayMs = "MACRO_DELAY_MS";
// The state column of the step list: a press, a release (the release text is indented).
inline constexpr std::string_view kMacroActionPress = "MACRO_ACTION_PRESS";
inline constexpr std::string_view kMacroActionRelease = "MACRO_ACTION_RELEASE";
// The on-screen keyboard button found no on-screen keyboard installed.
inline constexpr std::string_view kOskNotInstalled = "OSK_NOT_INSTALLED";

// Profile manager window: title, button captions, list headings, and the failed Add.
inline constexpr std::string_view kProfileManagerTitle = "PROFILE_MANAGER_TITLE";
inline constexpr std::string_view kProfileAdd = "PROFILE_ADD";
inline constexpr std::string_view kProfileLoad = "PROFILE_LOAD";
inline constexpr std::string_view kProfileDelete = "PROFILE_DELETE";
inline constexpr std::string_view kProfileListActive = "PROFILE_LIST_ACTIVE";
inline constexpr std::string_view kProfileListName = "PROFILE_LIST_NAME";
inline constexpr std::string_view kProfileListPath = "PROFILE_LIST_PATH";
inline constexpr std::string_view kProfileNewWriteError = "PROFILE_NEW_WRITE_ERROR"; // format: path, reason

// Key names.
inline constexpr std::string_view kUnknownKey = "UNKNOWN_KEY"; // format: one integer
inline constexpr std::string_view kFuncKeyDesc1 = "FUNC_KEY_DESC1";
inline constexpr std::string_view kFuncKeyDesc2 = "FUNC_KEY_DESC2";
inline constexpr std::string_view kFuncKeyDesc3 = "FUNC_KEY_DESC3";
inline constexpr std::string_view kFuncKeyDesc4 = "FUNC_KEY_DESC4";
inline constexpr std::string_view kFuncKeyDesc5 = "FUNC_KEY_DESC5";
inline constexpr std::string_view kFuncKeyDesc6 = "FUNC_KEY_DESC6";
inline constexpr std::string_view kFuncKeyDesc7 = "FUNC_KEY_DESC7";
inline constexpr std::string_view kFuncKeyDesc8 = "FUNC_KEY_DESC8";
inline constexpr std::string_view kFuncKeyDesc9 = "FUNC_KEY_DESC9";
inline constexpr std::string_view kFuncKeyDesc10 = "FUNC_KEY_DESC10";
inline constexpr std::string_view kFuncKeyDesc11 = "FUNC_KEY_DESC11";

// Labels of the lighting panel (section LIGHT).
inline constexpr std::string_view kLightUsb = "Usb";
inline constexpr std::string_view kLightDeng = "Deng";
inline constexpr std::string_view kLightLight = "Light";
inline constexpr std::string_view kLightFX = "FX";
inline constexpr std::string_view kLightSpeed = "Speed";
inline constexpr std::string_view kLightColor = "Color";
inline constexpr std::string_view kLightJColor = "JColor";
inline constexpr std::string_view kLightDC = "DC";
inline constexpr std::string_view kLightTool = "Tool";

// Texts of this program's own for the lighting panel: tool-tips and accessible names of its pictures, lists and
// fields that have no label of their own.
inline constexpr std::string_view kLightingModeTip = "LIGHTING_MODE_TIP";
inline constexpr std::string_view kLightingViewTip = "LIGHTING_VIEW_TIP";
inline constexpr std::string_view kLightingHint = "LIGHTING_HINT";
inline constexpr std::string_view kLightingLeft = "LIGHTING_LEFT";
inline constexpr std::string_view kLightingRight = "LIGHTING_RIGHT";
inline constexpr std::string_view kLightingUp = "LIGHTING_UP";
inline constexpr std::string_view kLightingDown = "LIGHTING_DOWN";
inline constexpr std::string_view kLightingSpread = "LIGHTING_SPREAD";
inline constexpr std::string_view kLightingConverge = "LIGHTING_CONVERGE";
inline constexpr std::string_view kLightingRed = "LIGHTING_RED";
inline constexpr std::string_view kLightingYellow = "LIGHTING_YELLOW";
inline constexpr std::string_view kLightingGreen = "LIGHTING_GREEN";
inline constexpr std::string_view kLightingBlue = "LIGHTING_BLUE";
inline constexpr std::string_view kLightingPreset = "LIGHTING_PRESET"; // format: preset number 1-8
inline constexpr std::string_view kLightingColourBrush = "LIGHTING_COLOUR_BRUSH";
inline constexpr std::string_view kLightingBaseBrush = "LIGHTING_BASE_BRUSH";
inline constexpr std::string_view kLightingUserMode = "LIGHTING_USER_MODE";
inline constexpr std::string_view kLightingOtherColour = "LIGHTING_OTHER_COLOUR";
inline constexpr std::string_view kLightingReportRate = "LIGHTING_REPORT_RATE"; // format: button number 1-4

// Function n (0-10) of the keyboard-function list is named by FUNC_KEY_DESC<n + 1>.
inline constexpr int kFunctionCount = 11;
inline std::string FunctionDescKey(int function)
{
    return "FUNC_KEY_DESC" + std::to_string(function + 1);
}

// Lighting mode m is named by the key "<m>" of section MODE.
inline std::string ModeKey(int mode)
{
    return std::to_string(mode);
}

} // namespace keyvane::i18n::keys

namespace keyvane::i18n {

// One key the program looks up: its section and the placeholders its text must have, as PlaceholderKinds gives
// them ("d" one integer, "s" one text, "" none: such a text is shown as it is).
struct TextKeyInfo {
    TextSection section;
    std::string_view key;
    std::string_view placeholders;
};

// Every key above, every function description and every mode name "1"-"20". The key names of the key catalogue
// are listed by the catalogue itself.
inline constexpr std::array<TextKeyInfo, 171> kTextKeys = {{
    {TextSection::Text, "MAIN_CAPTION", ""},
    {TextSection::Text, "MAIN_HELP_PROMPT", ""},
    {TextSection::Text, "MAIN_CLOSE_PROMPT", ""},
    {TextSection::Text, "MAIN_MINIMIZE_PROMPT", ""},
    {TextSection::Text, "MAIN_MENU_PROMPT", ""},
    {TextSection::Text, "MAIN_PROMPT_DEFAULT", ""},
    {TextSection::Text, "MAIN_PROMPT_INPORT", ""},
    {TextSection::Text, "MAIN_SWITCH_FUNCTION_TEXT", ""},
    {TextSection::Text, "MAIN_SWITCH_COLOR_TEXT", ""},
    {TextSection::Text, "MAIN_NO_DEVICE_PROMPT", ""},
    {TextSection::Text, "PROFILE_1", ""},
    {TextSection::Text, "PROFILE_2", ""},
    {TextSection::Text, "PROFILE_3", ""},
    {TextSection::Text, "PROFILE_MACRO", ""},
    {TextSection::Text, "PROFILE_DEFAULT", ""},
    {TextSection::Text, "PROFILE_OK", ""},
    {TextSection::Text, "PROFILE_CANCLE", ""},
    {TextSection::Text, "PROFILE_APPLY", ""},
    {TextSection::Text, "MENU_1", ""},
    {TextSection::Text, "MENU_2", ""},
    {TextSection::Text, "MENU_UNDO", ""},
    {TextSection::Text, "MENU_REDO", ""},
    {TextSection::Text, "FILE_FILTER_PROFILES", ""},
    {TextSection::Text, "FILE_FILTER_ALL", ""},
    {TextSection::Text, "KEYBOARD_TRAY_DESC", ""},
    {TextSection::Text, "IDS_TrayTip_Keyboard", ""},
    {TextSection::Text, "MENU_11", ""},
    {TextSection::Text, "MENU_22", ""},
    {TextSection::Text, "MENU_33", ""},
    {TextSection::Text, "LANG_ABOUT_TITLE", ""},
    {TextSection::Text, "GUANYU_JIESHAO", ""},
    {TextSection::Text, "GUANYU_BANQUAN", ""},
    {TextSection::Text, "LANG_ABOUT_OK", ""},
    {TextSection::Text, "PROFILE_FORMAT_ERROR", "s"},
    {TextSection::Text, "MAIN_DEFAULT_MATRIX_PROMPT", ""},
    {TextSection::Text, "PROFILE_NEW", ""},
    {TextSection::Text, "DEFAULT_PROFILE_NAME", ""},
    {TextSection::Text, "PROFILE_TIP", ""},
    {TextSection::Text, "PROFILE_SELECT_PROMPT", ""},
    {TextSection::Text, "PROFILE_SEELCT_PROMPT2", ""},
    {TextSection::Text, "PROFILE_SWITCH_FAILED", "d"},
    {TextSection::Text, "PROFILE_MANAGER_BUTTON", ""},
    {TextSection::Text, "MAIN_DATA_FOLDER_ERROR", ""},
    {TextSection::Text, "MAIN_SAVE_FAILED", "ss"},
    {TextSection::Text, "MAIN_RESTORE_NOT_SENT", ""},
    {TextSection::Text, "KEY_PROMPT_SET", ""},
    {TextSection::Text, "KEY_PROMPT_SINGLE", ""},
    {TextSection::Text, "KEY_PROMPT_MACRO", ""},
    {TextSection::Text, "KEY_PROMPT_MEDIA", ""},
    {TextSection::Text, "KEY_PROMPT_FUNCTION", ""},
    {TextSection::Text, "APPLY_PROMPT", ""},
    {TextSection::Text, "EXTRA_MACRO_TOO_LONG", ""},
    {TextSection::Text, "EXTRA_PROFILE_SPACE_TIGHT", ""},
    {TextSection::Text, "A_TOP", ""},
    {TextSection::Text, "A_UP", ""},
    {TextSection::Text, "A_DOWN", ""},
    {TextSection::Text, "A_BOTTOM", ""},
    {TextSection::Text, "A_RECORD", ""},
    {TextSection::Text, "A_DELETE", ""},
    {TextSection::Text, "A_CLEAR", ""},
    {TextSection::Text, "COMPOSITE_PROMPT_CLEAR", ""},
    {TextSection::Text, "COMPOSITE_PROMPT_OSK", ""},
    {TextSection::Text, "FUNCTION_KEY", ""},
    {TextSection::Text, "FUNCTION_TISHI", ""},
    {TextSection::Text, "IDS_MACRO_KB_KEY", ""},
    {TextSection::Text, "IDS_MACRO_MOU_KEY", ""},
    {TextSection::Text, "KEY_SETTING_TISHI", ""},
    {TextSection::Text, "MACRO_OK", ""},
    {TextSection::Text, "MACRO_CANCLE", ""},
    {TextSection::Text, "MACRO_CYCLES", ""},
    {TextSection::Text, "MACRO_EDIT_TISHI", ""},
    {TextSection::Text, "MACRO_NAME_SETTING", ""},
    {TextSection::Text, "MACRO_SETTING", ""},
    {TextSection::Text, "MEDIA_EDIT_TISHI", ""},
    {TextSection::Text, "MULTI_MEDIA", ""},
    {TextSection::Text, "RECORD_DELAY", ""},
    {TextSection::Text, "SINGLE_KEY", ""},
    {TextSection::Text, "SINGLE_STATIC", ""},
    {TextSection::Text, "MACRO_ACTION_ERR_DELAY_MAX", "d"},
    {TextSection::Text, "MACRO_ACTION_ERR_MODIFY", ""},
    {TextSection::Text, "MACRO_ERR_MAX", "d"},
    {TextSection::Text, "MACRO_NEW_PREFIX", ""},
    {TextSection::Text, "MACRO_ACTION_RECORD", ""},
    {TextSection::Text, "MACRO_ACTION_STOP_RECORD", ""},
    {TextSection::Text, "MACRO_ACTION_CLEAR_CONFIRM", ""},
    {TextSection::Text, "MACRO_APPLY", ""},
    {TextSection::Text, "MACRO_MEMORY", ""},
    {TextSection::Text, "MACRO_MEMORY_USED", "dd"},
    {TextSection::Text, "MACRO_MEMORY_UNKNOWN", "d"},
    {TextSection::Text, "MACRO_MEMORY_FULL_CONFIRM", "dd"},
    {TextSection::Text, "IDS_KEYBOARD_MOU_LEFT", ""},
    {TextSection::Text, "IDS_KEYBOARD_MOU_RIGHT", ""},
    {TextSection::Text, "IDS_KEYBOARD_MOU_MIDDLE", ""},
    {TextSection::Text, "IDS_KEYBOARD_ROLL_UP", ""},
    {TextSection::Text, "IDS_KEYBOARD_ROLL_DOWN", ""},
    {TextSection::Text, "MACRO_DELETE_CONFIRM_OF_KEYS", ""},
    {TextSection::Text, "MACRO_ACTION_RECORD_DELAY", ""},
    {TextSection::Text, "MACRO_KEYS_TISHI", ""},
    {TextSection::Text, "MACRO_ACTION_TISHI", ""},
    {TextSection::Text, "MACRO_DELAY_MS", ""},
    {TextSection::Text, "MACRO_ACTION_PRESS", ""},
    {TextSection::Text, "MACRO_ACTION_RELEASE", ""},
    {TextSection::Text, "OSK_NOT_INSTALLED", ""},
    {TextSection::Text, "PROFILE_MANAGER_TITLE", ""},
    {TextSection::Text, "PROFILE_ADD", ""},
    {TextSection::Text, "PROFILE_LOAD", ""},
    {TextSection::Text, "PROFILE_DELETE", ""},
    {TextSection::Text, "PROFILE_LIST_ACTIVE", ""},
    {TextSection::Text, "PROFILE_LIST_NAME", ""},
    {TextSection::Text, "PROFILE_LIST_PATH", ""},
    {TextSection::Text, "PROFILE_NEW_WRITE_ERROR", "ss"},
    {TextSection::Text, "UNKNOWN_KEY", "d"},
    {TextSection::Text, "FUNC_KEY_DESC1", ""},
    {TextSection::Text, "FUNC_KEY_DESC2", ""},
    {TextSection::Text, "FUNC_KEY_DESC3", ""},
    {TextSection::Text, "FUNC_KEY_DESC4", ""},
    {TextSection::Text, "FUNC_KEY_DESC5", ""},
    {TextSection::Text, "FUNC_KEY_DESC6", ""},
    {TextSection::Text, "FUNC_KEY_DESC7", ""},
    {TextSection::Text, "FUNC_KEY_DESC8", ""},
    {TextSection::Text, "FUNC_KEY_DESC9", ""},
    {TextSection::Text, "FUNC_KEY_DESC10", ""},
    {TextSection::Text, "FUNC_KEY_DESC11", ""},
    {TextSection::Text, "LIGHTING_MODE_TIP", ""},
    {TextSection::Text, "LIGHTING_HINT", ""},
    {TextSection::Text, "LIGHTING_VIEW_TIP", ""},
    {TextSection::Text, "LIGHTING_LEFT", ""},
    {TextSection::Text, "LIGHTING_RIGHT", ""},
    {TextSection::Text, "LIGHTING_UP", ""},
    {TextSection::Text, "LIGHTING_DOWN", ""},
    {TextSection::Text, "LIGHTING_SPREAD", ""},
    {TextSection::Text, "LIGHTING_CONVERGE", ""},
    {TextSection::Text, "LIGHTING_RED", ""},
    {TextSection::Text, "LIGHTING_YELLOW", ""},
    {TextSection::Text, "LIGHTING_GREEN", ""},
    {TextSection::Text, "LIGHTING_BLUE", ""},
    {TextSection::Text, "LIGHTING_PRESET", "d"},
    {TextSection::Text, "LIGHTING_COLOUR_BRUSH", ""},
    {TextSection::Text, "LIGHTING_BASE_BRUSH", ""},
    {TextSection::Text, "LIGHTING_USER_MODE", ""},
    {TextSection::Text, "LIGHTING_OTHER_COLOUR", ""},
    {TextSection::Text, "LIGHTING_REPORT_RATE", "d"},
    {TextSection::Light, "Usb", ""},
    {TextSection::Light, "Deng", ""},
    {TextSection::Light, "Light", ""},
    {TextSection::Light, "FX", ""},
    {TextSection::Light, "Speed", ""},
    {TextSection::Light, "Color", ""},
    {TextSection::Light, "JColor", ""},
    {TextSection::Light, "DC", ""},
    {TextSection::Light, "Tool", ""},
    {TextSection::Mode, "1", ""},
    {TextSection::Mode, "2", ""},
    {TextSection::Mode, "3", ""},
    {TextSection::Mode, "4", ""},
    {TextSection::Mode, "5", ""},
    {TextSection::Mode, "6", ""},
    {TextSection::Mode, "7", ""},
    {TextSection::Mode, "8", ""},
    {TextSection::Mode, "9", ""},
    {TextSection::Mode, "10", ""},
    {TextSection::Mode, "11", ""},
    {TextSection::Mode, "12", ""},
    {TextSection::Mode, "13", ""},
    {TextSection::Mode, "14", ""},
    {TextSection::Mode, "15", ""},
    {TextSection::Mode, "16", ""},
    {TextSection::Mode, "17", ""},
    {TextSection::Mode, "18", ""},
    {TextSection::Mode, "19", ""},
    {TextSection::Mode, "20", ""},
}};

} // namespace keyvane::i18n
