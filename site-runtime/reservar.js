// The booking page's form and its price estimate (a fixed 100€ a night).
'use strict';

var PRICE_PER_NIGHT = 100;

function updatePrice() {
  var checkIn = document.getElementById('check-in').value;
  var checkOut = document.getElementById('check-out').value;
  if (!checkIn || !checkOut) return;
  var nights = Math.ceil(Math.abs(new Date(checkOut) - new Date(checkIn)) / 86400000);
  var summary = document.getElementById('price-summary');
  if (nights > 0) {
    summary.hidden = false;
    document.getElementById('night-count').textContent = String(nights);
    document.getElementById('total-price').textContent = nights * PRICE_PER_NIGHT + '€';
  } else {
    summary.hidden = true;
  }
}

document.addEventListener('DOMContentLoaded', function () {
  var select = document.getElementById('apt-select');
  select.replaceChildren();
  [
    ['1', 'Apartamento Estándar'],
    ['2', 'Suite Familiar'],
    ['3', 'Ático Premium'],
  ].forEach(function (pair) {
    var option = document.createElement('option');
    option.value = pair[0];
    option.textContent = pair[1];
    select.appendChild(option);
  });
  document.getElementById('check-in').addEventListener('change', updatePrice);
  document.getElementById('check-out').addEventListener('change', updatePrice);
  document.getElementById('booking-form').addEventListener('submit', function (event) {
    event.preventDefault();
    alert('Funcionalidad de pago no conectada en demo estática.');
  });
});
