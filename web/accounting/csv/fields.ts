// The columns the two imports understand. The aliases are normalised header names
// (`normalizeHeader`); users' files depend on them, so entries are only ever added.

export interface CsvField {
  readonly key: string;
  /** Shown in messages about missing columns. */
  readonly label: string;
  readonly required: boolean;
  readonly aliases: readonly string[];
}

const field = (key: string, label: string, required: boolean, aliases: readonly string[]): CsvField => ({
  key,
  label,
  required,
  aliases,
});

export const FINANCIAL_CSV_FIELDS: readonly CsvField[] = [
  field('date', 'Fecha', true, ['FECHA', 'DIA', 'DATE', 'CREATED_AT', 'FECHA_OPERACION']),
  field('type', 'Tipo', true, [
    'TIPO',
    'TYPE',
    'KIND',
    'MOVIMIENTO',
    'INGRESO_GASTO',
    'NATURE',
    'NATURALEZA',
  ]),
  field('gross', 'Importe Bruto', true, [
    'IMPORTE_BRUTO',
    'IMPORTE',
    'AMOUNT',
    'GROSS',
    'BRUTO',
    'TOTAL',
    'CANTIDAD',
    'VALOR',
    'PRECIO',
    'SALDO',
  ]),
  field('net', 'Importe Neto', false, [
    'IMPORTE_NETO',
    'AMOUNT_NET',
    'NETO',
    'BASE',
    'BASE_IMPONIBLE',
    'NET',
  ]),
  field('vat', 'IVA', false, ['IVA', 'VAT', 'IMPUESTOS', 'TAX', 'IMPUESTO']),
  field('commission', 'Comisión', false, ['COMISION', 'COMMISSION', 'FEE', 'TASAS']),
  field('concept', 'Concepto', false, [
    'CONCEPTO',
    'DESCRIPCION',
    'CONCEPT',
    'NOTES',
    'DETALLE',
    'DESC',
    'MEMO',
    'ASUNTO',
    'SUMMARY',
  ]),
  field('guest', 'Huésped', false, ['HUESPED', 'GUEST', 'CLIENTE', 'CUSTOMER', 'VIAJERO']),
  field('nights', 'Noches', false, ['NOCHES', 'NIGHTS', 'STAY_LENGTH']),
  field('category', 'Categoría', false, [
    'CATEGORIA',
    'CATEGORY',
    'PARTIDA',
    'FAMILY',
    'CLASIFICACION',
    'RUBRO',
  ]),
  field('supplier', 'Proveedor', false, ['PROVEEDOR', 'SUPPLIER', 'EMITIDO_POR', 'BENEFICIARIO', 'PAGADOR']),
  field('apartment', 'Apartamento', false, [
    'APARTAMENTO',
    'APTO',
    'UNIDAD',
    'PROPIEDAD',
    'APARTMENT',
    'UNIT',
    'VIVIENDA',
    'ALOJAMIENTO',
    'CASA',
  ]),
  field('platform', 'Plataforma', false, ['PLATAFORMA', 'CHANNEL', 'ORIGEN', 'SOURCE', 'CANAL', 'VIA']),
  field('payment_method', 'Método Pago', false, [
    'METODO_PAGO',
    'PAYMENT',
    'FORMA_PAGO',
    'METODO',
    'FORMA_DE_PAGO',
    'MEDIO',
    'TIPO_DE_PAGO',
  ]),
  field('arrival', 'Llegada', false, ['LLEGADA', 'CHECKIN', 'ARRIVAL', 'ENTRADA', 'IN', 'FECHA_LLEGADA']),
  field('departure', 'Salida', false, ['SALIDA', 'CHECKOUT', 'DEPARTURE', 'OUT', 'FECHA_SALIDA']),
  field('external_ref', 'Ref. Externa', false, [
    'REF',
    'RESERVA_ID',
    'BOOKING_ID',
    'ID_RESERVA',
    'CODIGO',
    'EXTERNAL_ID',
    'CONFIRMATION',
  ]),
  field('pax', 'PAX Total', false, [
    'PAX',
    'GUESTS',
    'NUM_GUESTS',
    'TOTAL_GUESTS',
    'TOTAL_PAX',
    'PAX_TOTAL',
    'HUESPEDES',
  ]),
  field('adults', 'Adultos', false, ['ADULTS', 'ADULTOS', 'PAX_ADULTS', 'NUM_ADULTS']),
  field('children', 'Niños', false, ['CHILDREN', 'NINOS', 'PAX_CHILDREN', 'NUM_CHILDREN']),
  field('infants', 'Bebés', false, ['INFANTS', 'BEBES', 'PAX_INFANTS', 'NUM_INFANTS']),
];

export const TRAVELER_CSV_FIELDS: readonly CsvField[] = [
  field('name', 'Nombre', true, ['NOMBRE', 'NAME', 'FIRST_NAME', 'NOM']),
  field('surname', 'Apellidos', false, [
    'APELLIDOS',
    'SURNAMES',
    'LAST_NAME',
    'PRIMER_APELLIDO',
    'APELLIDO1',
    'SURNAME',
  ]),
  field('surname2', '2º Apellido', false, ['SEGUNDO_APELLIDO', 'APELLIDO2', 'SECOND_SURNAME']),
  field('doc', 'Documento', false, [
    'DNI',
    'DOCUMENTO',
    'PASSPORT',
    'PASAPORTE',
    'DOC_ID',
    'NIF',
    // the column the pending export leaves to be filled
    'DNIPASAPORTE_FALTANTE',
  ]),
  field('type_doc', 'Tipo Doc', false, ['TIPO_DOCUMENTO', 'DOC_TYPE', 'TIPO_ID']),
  field('email', 'Email', false, ['EMAIL', 'CORREO', 'MAIL']),
  field('phone', 'Teléfono', false, ['TELEFONO', 'PHONE', 'MOVIL', 'MOBILE', 'CELULAR']),
  field('nationality', 'Nacionalidad', false, ['NACIONALIDAD', 'NATIONALITY', 'PAIS', 'COUNTRY']),
  field('birthdate', 'F. Nacim', false, ['FECHA_NACIMIENTO', 'BIRTH_DATE', 'NACIMIENTO', 'DOB', 'F_NACIM']),
];
