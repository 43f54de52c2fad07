// The tips of the welcome page: one "tip" element is shown at a time inside
// the "tips" box.

function tipElements() {
  return Array.prototype.slice.call(document.getElementsByClassName("tip"));
}

function showOnlyTip(index) {
  tipElements().forEach(function (tip, i) {
    if (i === index)
      tip.removeAttribute("hidden");
    else
      tip.setAttribute("hidden", "");
  });
}

// Hides the shown tip and shows the one after it (the first after the last).
function showNextTip() {
  var tips = tipElements();
  if (tips.length === 0)
    return;
  var shown = tips.findIndex(function (tip) { return !tip.hasAttribute("hidden"); });
  showOnlyTip(shown < 0 ? 0 : (shown + 1) % tips.length);
}

function showRandomTip() {
  var tips = tipElements();
  if (tips.length === 0)
    return;
  showOnlyTip(Math.min(tips.length - 1, Math.floor(Math.random() * tips.length)));
}

function showTips() {
  var box = document.getElementsByClassName("tips")[0];
  if (box)
    box.removeAttribute("hidden");
}

function hideTips() {
  var box = document.getElementsByClassName("tips")[0];
  if (box)
    box.setAttribute("hidden", "");
}
