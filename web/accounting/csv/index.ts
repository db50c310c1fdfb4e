export { FINANCIAL_CSV_FIELDS, TRAVELER_CSV_FIELDS, type CsvField } from './fields';
export {
  normalizeHeader,
  normalizeText,
  parseCsv,
  parseCsvRows,
  mapCsvColumns,
  csvValue,
  type CsvRow,
  type CsvTable,
  type CsvMapping,
} from './read';
export { parseImportDate, parseImportAmount, isPlaceholderGuestName } from './values';
