import { describe, expect, test } from 'vitest';
import { isPlaceholderGuestName, parseImportAmount, parseImportDate } from './values';

describe('dates', () => {
  test.each([
    ['2024-03-05', '2024-03-05'],
    [' 2024-03-05 ', '2024-03-05'],
    ['5/3/2024', '2024-03-05'],
    ['05-03-2024', '2024-03-05'],
    ['5.3.2024', '2024-03-05'],
    ['2024/3/5', '2024-03-05'],
    ['15/03/2024', '2024-03-15'],
    ['29/02/2024', '2024-02-29'],
    ['2024-03-05 10:30', '2024-03-05 10:30'],
    ['2024-3-5 10:30', '2024-03-05 10:30'],
    ['2024-03-05T10:30', '2024-03-05T10:30'],
    ['05/03/24', ''],
    ['31/02/2024', ''],
    ['29/02/2023', ''],
    ['05/13/2024', ''],
    ['2024-13-01', ''],
    ['2024-02-30', ''],
    ['00/01/2024', ''],
    ['2024-03-05abc', ''],
    ['5a/3/2024', ''],
    ['ayer', ''],
    ['', ''],
    [null, ''],
  ])('%j → %j', (text, expected) => {
    expect(parseImportDate(text)).toBe(expected);
  });
});

describe('amounts', () => {
  test.each([
    ['1.234,56 €', 1234.56],
    ['1,234.56', 1234.56],
    ['450,00', 450],
    ['12,5', 12.5],
    ['1.234', 1234],
    ['1,234', 1234],
    ['1.234.567,8', 1234567.8],
    ['1 234,56', 1234.56],
    ['-80', -80],
    ['-1.234,50', -1234.5],
    ['€ 100', 100],
    ['$12.99', 12.99],
    ['£ 7', 7],
    ['0.125', 0.125],
    ['0,5', 0.5],
    ['-0,125', -0.125],
    ['12.50 EUR', 12.5],
    ['1e3', 1000],
    ['abc', 0],
    ['', 0],
    [null, 0],
    [42.5, 42.5],
    [-3, -3],
  ])('%j → %s', (value, expected) => {
    expect(parseImportAmount(value)).toBe(expected);
  });
});

test.each([
  [undefined, true],
  ['', true],
  ['  ', true],
  ['Huésped 3', true],
  ['huesped', true],
  [' GUEST ', true],
  ['Cliente web', true],
  ['Sin nombre', true],
  ['Ana López', false],
  ['Guillermo', false],
])('placeholder guest name %j → %s', (name, expected) => {
  expect(isPlaceholderGuestName(name)).toBe(expected);
});
