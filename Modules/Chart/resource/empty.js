// Empty chart page: only follows the colour theme. The style sheet is the
// document's first link element.
function changeTheme(color) {
  document.getElementsByTagName('link')[0].href = color === 'dark' ? 'Chart_dark.css' : 'Chart.css';
}
