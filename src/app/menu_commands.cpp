/*
 * Holds the main menu as one constant table and gives access to it as a whole or by item number.
 * An item's position in the table is its number, so a lookup is plain indexing, and submenus are
 * expressed by parent numbers instead of nesting. Two text helpers work on captions that may carry
 * a key name after a tab: one reads a video size from the caption, the other puts a key name in or
 * replaces it.
 */
#include "app/menu_commands.h"

#include <array>
#include <charconv>

namespace kvelo {
namespace {

// Short names that keep each table row on one line.
constexpr MenuItemKind C = MenuItemKind::kCommand;
constexpr MenuItemKind S = MenuItemKind::kSeparator;
constexpr MenuItemKind M = MenuItemKind::kSubmenu;

// Row n must carry number n, because FindMenuItem indexes by position; a row inserted in the
// middle would shift every later command. Each parent is a submenu row that comes before its
// children: 11 holds 12…28, 29 holds 30…47, 48 holds 49…58 and 66 holds 67. Captions do not
// identify an item, as 4 and 5 share the same text.
constexpr std::array<MenuItemTemplate, 68> kMainMenu = {{
    {0, C, "На полный экран", -1, false, false},
    {1, C, "На другой монитор", -1, false, false},
    {2, S, "-", -1, true, false},
    {3, C, "Серфинг каналов", -1, false, false},
    {4, C, "Поверх всех окон", -1, false, false},
    {5, C, "Поверх всех окон", -1, false, false},
    {6, S, "-", -1, false, false},
    {7, C, "Список каналов", -1, false, false},
    {8, C, "Панель управления", -1, false, false},
    {9, C, "Видеоокно", -1, false, false},
    {10, S, "-", -1, false, false},
    {11, M, "Размер видеоокна", -1, false, false},
    {12, C, "80x60", 11, true, false},
    {13, C, "160x120", 11, true, false},
    {14, C, "320x240", 11, false, false},
    {15, C, "356x200", 11, false, false},
    {16, C, "384x288", 11, false, false},
    {17, C, "416x240", 11, false, false},
    {18, C, "512x384", 11, false, false},
    {19, C, "600x450", 11, false, false},
    {20, C, "640x360", 11, false, false},
    {21, C, "640x480", 11, false, false},
    {22, C, "720x576", 11, false, false},
    {23, C, "768x576", 11, false, false},
    {24, C, "800x450", 11, false, false},
    {25, C, "800x600", 11, false, false},
    {26, C, "1024x576", 11, false, false},
    {27, C, "1024x768", 11, false, false},
    {28, C, "1280x720", 11, false, false},
    {29, M, "Управление", -1, false, false},
    {30, C, " 0:00:00 / 0:00:00 ", 29, false, true},
    {31, S, "-", 29, false, false},
    {32, C, "Воспроизвести / Приостановить", 29, false, false},
    {33, C, "Остановить", 29, false, false},
    {34, C, "Записать / Остановить запись", 29, false, false},
    {35, C, "Записать в фоне / Остановить запись", 29, false, false},
    {36, C, "Сделать скриншот", 29, false, false},
    {37, C, "Открыть файл", 29, false, false},
    {38, C, "Открыть ссылку из буффера", 29, false, false},
    {39, S, "-", 29, false, false},
    {40, C, "Громкость выше", 29, false, false},
    {41, C, "Громкость ниже", 29, false, false},
    {42, C, "Включить / Выключить звук", 29, false, false},
    {43, C, "Переключить аудио дорожку", 29, false, false},
    {44, S, "-", 29, false, false},
    {45, C, "Канал назад", 29, false, false},
    {46, C, "Канал вперёд", 29, false, false},
    {47, C, "Предыдущий канал", 29, false, false},
    {48, M, "Телепрограмма", -1, false, false},
    {49, C, "Для текущего канала", 48, false, false},
    {50, S, "-", 48, true, false},
    {51, C, "Показать текущую передачу", 48, false, false},
    {52, S, "-", 48, false, false},
    {53, C, "Автоматическое сопоставление", 48, false, false},
    {54, C, "Экспорт настроек", 48, false, false},
    {55, S, "-", 48, false, false},
    {56, S, "-", 48, true, false},
    {57, C, "Обновить телепрограмму", 48, false, false},
    {58, C, "Обновить список каналов", 48, false, false},
    {59, C, "Планировщик", -1, false, false},
    {60, C, "Настройки", -1, false, false},
    {61, S, "-", -1, false, false},
    {62, C, "Свернуть в трей", -1, false, false},
    {63, S, "-", -1, true, false},
    {64, C, "Выход", -1, false, false},
    {65, S, "-", -1, false, false},
    {66, M, "Каналы", -1, false, false},
    {67, C, "[ Каналы ]", 66, true, true},
}};

// Accepts only text that is a number from end to end. from_chars skips no blanks and takes no "+",
// and it reports a number too large for int as an error, so " 640" and "99999999999" both fail.
bool ParseNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::span<const MenuItemTemplate> MainMenuTemplate() { return kMainMenu; }

// The pointer refers to the constant table, so it stays valid for the whole run and the caller
// must not free it.
const MenuItemTemplate* FindMenuItem(int number) {
  if (number < 0 || number >= static_cast<int>(kMainMenu.size())) return nullptr;
  return &kMainMenu[static_cast<size_t>(number)];
}

std::optional<VideoSize> VideoSizeFromCaption(std::string_view caption) {
  // A key name after the tab is cut off first; otherwise "640x480\t(F5)" would fail on its height.
  size_t tab = caption.find('\t');
  if (tab != std::string_view::npos) caption = caption.substr(0, tab);
  size_t x = caption.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  VideoSize size;
  // The split is at the first "x", so "640x480x2" fails because "480x2" is not a whole number. The
  // sign checks are needed because ParseNumber accepts "0" and "-5".
  if (!ParseNumber(caption.substr(0, x), size.width) ||
      !ParseNumber(caption.substr(x + 1), size.height) || size.width <= 0 || size.height <= 0) {
    return std::nullopt;
  }
  return size;
}

std::string CaptionWithKeyName(std::string_view caption, std::string_view keyName) {
  size_t tab = caption.find('\t');
  // Cutting the old key name first means that repeated calls replace it and do not pile up:
  // "Stop\t(S)" with "Ctrl+S" becomes "Stop\t(Ctrl+S)".
  if (tab != std::string_view::npos && tab > 0) caption = caption.substr(0, tab);
  std::string result(caption);
  if (keyName.empty()) return result;
  result += "\t(";
  result += keyName;
  result += ")";
  return result;
}

}  // namespace kvelo
