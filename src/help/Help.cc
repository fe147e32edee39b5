// Topic list, display text and word wrap of the built-in help.
#include "help/Help.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Util.h"

namespace {

// The cast keeps bytes above 127 from reaching isspace as negative values, which is undefined
// where char is signed.
bool IsBlank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

bool LineIsBlank(const char* line) {
  for (; *line; ++line)
    if (!IsBlank(*line)) return false;
  return true;
}

// The copy comes from XtMalloc, so whoever receives it must release it with XtFree, not free or
// delete.
String Copy(const std::string& s) {
  // The text is built in; a size past what XtMalloc takes cannot happen.
  if (s.size() >= UINT32_MAX) abort();
  String out = XtMalloc(static_cast<Cardinal>(s.size() + 1));
  memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

// A null entry in the table reads as an empty line, so it counts as topic text and shows as a
// paragraph break.
const char* LineAt(const char* const* lines, int i) { return lines[i] ? lines[i] : ""; }

}  // namespace

// Matches a prefix only; whatever follows the keyword on the line is not looked at.
bool HelpKeyword(const char* line, const char* keyword) {
  return line != nullptr && strncmp(line, keyword, strlen(keyword)) == 0;
}

HelpTopicNode* HelpBuildTopicsFrom(const char* const* lines, int lineCount, int* count) {
  HelpTopicNode* head = nullptr;
  // Points at the link to fill next, so topics are appended in line order and the first needs no
  // special case.
  HelpTopicNode** tail = &head;
  HelpTopicNode* current = nullptr;
  std::string tags[HELP_LEVEL_MAX + 1];
  int level = 0;
  int lastPlain = -1;
  int topics = 0;

  for (int i = 0; i < lineCount; ++i) {
    const char* line = LineAt(lines, i);
    if (HelpKeyword(line, "#BEGIN")) {
      // Split like an rc line: a quoted title may hold blanks.
      std::string copy(line);
      std::vector<char*> words = TokenSplit(copy.data());
      std::string tag = words.size() > 1 ? words[1] : "";
      std::string title = words.size() > 2 ? words[2] : tag;
      if (tag.size() > static_cast<size_t>(HELP_TAG_MAX)) tag.resize(HELP_TAG_MAX);
      tags[level] = tag;
      // The previous topic ends after its last text line, which drops directives in between. With
      // #BEGIN at 4, text at 5 and 6, #PUSH at 7 and this #BEGIN at 8, endLine becomes 7. A topic
      // without text gets an empty range instead of one that ends before it starts.
      if (current) current->endLine = std::max(lastPlain + 1, current->firstLine);

      std::string path;
      // Slots deeper than level may hold tags of earlier branches, so the path stops at level. Tag
      // a, #PUSH, tag b gives "a.b"; after #POP, tag c gives just "c".
      for (int l = 0; l <= level; ++l) {
        if (l > 0) path += '.';
        path += tags[l];
      }
      std::string label(2 * level, ' ');
      label += title;
      label += "  ";

      current = reinterpret_cast<HelpTopicNode*>(XtMalloc(sizeof(HelpTopicNode)));
      current->path = Copy(path);
      current->listLabel = Copy(label);
      current->index = topics++;
      current->firstLine = i + 1;
      current->endLine = lineCount;
      current->next = nullptr;
      *tail = current;
      tail = &current->next;
    } else if (HelpKeyword(line, "#PUSH") || HelpKeyword(line, "#POP")) {
      if (HelpKeyword(line, "#PUSH")) {
        // Deeper nesting than the tag stack holds stays at the last level.
        if (level < HELP_LEVEL_MAX) ++level;
      } else if (level > 0) {
        // A surplus #POP is ignored, which keeps level a valid index into tags.
        --level;
      }
      // Directives directly below the #BEGIN line are stepped over one by one, so the text does
      // not open with them.
      if (current && current->firstLine == i) current->firstLine = i + 1;
    } else {
      lastPlain = i;
    }
  }
  if (current) current->endLine = lineCount;
  if (count) *count = topics;
  return head;
}

HelpTopicNode* HelpBuildTopics(int* count) {
  return HelpBuildTopicsFrom(Help, helpLineCount, count);
}

void HelpFreeTopics(HelpTopicNode* topics) {
  while (topics) {
    HelpTopicNode* next = topics->next;
    XtFree(topics->path);
    XtFree(topics->listLabel);
    XtFree(reinterpret_cast<char*>(topics));
    topics = next;
  }
}

// Compares the full dotted path; the first of several equal ones wins. The result still belongs to
// the list.
const HelpTopicNode* HelpFindTopic(const HelpTopicNode* topics, const char* path) {
  if (path == nullptr) return nullptr;
  for (; topics; topics = topics->next)
    if (strcmp(topics->path, path) == 0) return topics;
  return nullptr;
}

// The topic holds line indexes, so lines must be the table it was built from. The caller frees the
// result with XtFree.
String HelpTopicTextFrom(const char* const* lines, const HelpTopicNode* topic) {
  std::string text;
  for (int i = topic->firstLine; i < topic->endLine; ++i) {
    const char* line = LineAt(lines, i);
    if (LineIsBlank(line)) {
      text += "\n\n";
    } else if (HelpKeyword(line, "#NL")) {
      text += '\n';
    } else {
      text += line;
      text += ' ';
    }
  }
  text += '\n';
  return Copy(text);
}

String HelpTopicText(const HelpTopicNode* topic) { return HelpTopicTextFrom(Help, topic); }

void HelpWrapText(FILE* stream, const char* text) {
  int column = 0;
  std::string word;
  auto flushWord = [&] {
    fwrite(word.data(), 1, word.size(), stream);
    column += static_cast<int>(word.size());
    word.clear();
  };
  // Characters gather in word until a blank follows, so a line break can still go in front of the
  // whole word.
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (!IsBlank(c)) {
      // Break before a word that would run past the margin, unless it
      // already starts a line: words are never split.
      if (!word.empty() && column != 0 &&
          column + static_cast<long>(word.size()) > HELP_WRAP_COLUMN) {
        fputc('\n', stream);
        column = 0;
      }
      word += c;
      continue;
    }
    flushWord();
    if (c == '\t') {
      // Fills to the next multiple of 4 with at least one space: column 5 goes to 8, column 8 to
      // 12.
      do {
        fputc(' ', stream);
        ++column;
      } while (column % 4 != 0);
    } else if (c == '\n') {
      fputc('\n', stream);
      column = 0;
    } else {
      fputc(c, stream);
      ++column;
    }
    if (column > HELP_WRAP_COLUMN) {
      fputc('\n', stream);
      column = 0;
    }
  }
  flushWord();
  // Text that already ended its line gets no second newline, and empty text writes nothing.
  if (column != 0) fputc('\n', stream);
}

// An unknown path writes nothing. The topic lives in the list, so the list is freed last.
void HelpWriteTopicFrom(FILE* stream, const char* const* lines, int lineCount, const char* path) {
  HelpTopicNode* topics = HelpBuildTopicsFrom(lines, lineCount, nullptr);
  if (const HelpTopicNode* topic = HelpFindTopic(topics, path)) {
    String text = HelpTopicTextFrom(lines, topic);
    HelpWrapText(stream, text);
    XtFree(text);
  }
  HelpFreeTopics(topics);
}

void HelpWriteTopic(FILE* stream, const char* path) {
  HelpWriteTopicFrom(stream, Help, helpLineCount, path);
}
