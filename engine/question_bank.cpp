// Placeholder: being written.
#include "engine/question_bank.h"

namespace keldra {
bool OpenQuestionFile(QuestionFile&, const char*) { return false; }
std::size_t ReadText(QuestionFile&, std::size_t, char*) { return 0; }
std::uint8_t ReadChar(QuestionFile&) { return kEndOfText; }
void SkipLine(QuestionFile&) {}
void LoadQuestionBank() {}
}  // namespace keldra
