/* global document, window, console, setTimeout */
// The legacy viewer: a note in the console, a flash on the status box, a red alert for #legacy.
document.addEventListener('DOMContentLoaded', function () {
  console.log('Legacy Channel Manager Loaded');

  var info = document.querySelector('.legacy-info');
  if (info) {
    info.addEventListener('click', function () {
      console.log('Info section clicked');
      info.style.background = '#eef2ff';
      setTimeout(function () {
        info.style.background = '#f8fafc';
      }, 200);
    });
  }

  var alertBox = document.querySelector('.legacy-alert');
  if (window.location.hash === '#legacy' && alertBox) {
    alertBox.style.border = '2px solid #ef4444';
  }
});
