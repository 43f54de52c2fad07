#ifndef VREXINTROPREFERENCEKEYS_H
#define VREXINTROPREFERENCEKEYS_H

// The intro's preferences: its node below the system preferences and the
// key of "show tips", read by the intro part and written by its page.
namespace vrex::intro
{
  inline constexpr const char* IntroNode = "/org.vrex.qt.extapplicationintro";
  inline constexpr const char* ShowTipsKey = "show tips";
} // namespace vrex::intro

#endif
