// The built-in help: a text of nested topics with its own markup, shown in
// the help browser and printed word-wrapped for the usage text and the
// start-up warning.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdio>

// The help text, one string per line, no terminator.
extern const char* const Help[];
extern const int helpLineCount;

// A tag has at most this many characters; deeper nesting is clamped.
constexpr int HELP_TAG_MAX = 19;
constexpr int HELP_LEVEL_MAX = 9;
// The word wrap breaks lines once they pass this column.
constexpr int HELP_WRAP_COLUMN = 75;

// One per topic, in text order; all allocated with XtMalloc.
struct HelpTopicNode {
  String path;       // tags of the enclosing topics and this one, joined by "."
  String listLabel;  // two blanks per level, the title, two blanks
  int index;         // position in text order, from 0
  int firstLine;     // first text line
  int endLine;       // one past the last text line
  HelpTopicNode* next;
};

// The help browser, one per program, made on first use.
struct HelpDialogState {
  Widget shell;
  int current;  // index of the topic shown
  Widget list;
  Widget topicPort;
  Widget text;
  Widget title;
  Widget nextButton;
  Widget prevButton;
  Widget scrollbar;  // vertical scrollbar of topicPort
  int topicCount;
  String* labels;  // the topics' listLabel strings, then NULL
  HelpTopicNode* topics;
};

// Prints the topic with that path word-wrapped; nothing when there is none.
void HelpWriteTopic(FILE* stream, const char* path);

// The pieces behind those, on any text (the tests give them small ones).
// True when the line begins with the markup keyword.
bool HelpKeyword(const char* line, const char* keyword);
HelpTopicNode* HelpBuildTopicsFrom(const char* const* lines, int lineCount, int* count);
// The topic list of the built-in text.
HelpTopicNode* HelpBuildTopics(int* count);
void HelpFreeTopics(HelpTopicNode* topics);
// First topic whose path equals the string exactly, or NULL.
const HelpTopicNode* HelpFindTopic(const HelpTopicNode* topics, const char* path);
// The topic's display text; the caller frees it with XtFree.
String HelpTopicTextFrom(const char* const* lines, const HelpTopicNode* topic);
String HelpTopicText(const HelpTopicNode* topic);
// Writes text with the help word wrap.
void HelpWrapText(FILE* stream, const char* text);
void HelpWriteTopicFrom(FILE* stream, const char* const* lines, int lineCount, const char* path);
