#ifndef VREXINTERACTIONSCHEMESWITCHER_H
#define VREXINTERACTIONSCHEMESWITCHER_H

namespace vrex
{
// The mouse interaction schemes of the render windows. Only the standard
// scheme and the PACS-like scheme exist; the values between them are kept
// free for later variants.
class InteractionSchemeSwitcher
{
public:
  enum InteractionScheme
  {
    Standard = 0,
    PACS = 5
  };

  InteractionSchemeSwitcher() = delete;
};
} // namespace vrex

#endif
