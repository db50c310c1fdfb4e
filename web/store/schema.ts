// The layout of every table of a project database, described once. The DDL, the upgrade
// steps, the upsert defaults and the layout test are all derived from this data.

export type ColumnType = 'TEXT' | 'INTEGER' | 'REAL';

export interface ColumnDef {
  readonly name: string;
  readonly type: ColumnType;
  readonly primaryKey?: boolean;
  readonly notNull?: boolean;
  readonly unique?: boolean;
  /** SQL literal, written as it stands after DEFAULT. */
  readonly default?: string;
  readonly check?: string;
}

export interface ForeignKeyDef {
  readonly column: string;
  readonly table: string;
  readonly to: string;
  readonly onDelete?: 'CASCADE';
}

/**
 * When an index is created: `plain` with the other indexes of the schema step, `uniqueKey`
 * in the one-attempt unique-key step, `emailIntake` only by the e-mail intake step.
 */
export type IndexStep = 'plain' | 'uniqueKey' | 'emailIntake';

export interface IndexDef {
  readonly name: string;
  readonly table: string;
  readonly columns: readonly string[];
  readonly unique?: boolean;
  readonly where?: string;
  readonly step: IndexStep;
}

export interface TableDef {
  readonly name: string;
  readonly columns: readonly ColumnDef[];
  readonly uniques?: readonly (readonly string[])[];
  readonly foreignKeys?: readonly ForeignKeyDef[];
  /** Tables created by a feature step rather than by every open. */
  readonly createdBy?: 'emailIntake';
}

type ColumnOptions = Omit<ColumnDef, 'name' | 'type'>;
const text = (name: string, o: ColumnOptions = {}): ColumnDef => ({ name, type: 'TEXT', ...o });
const int = (name: string, o: ColumnOptions = {}): ColumnDef => ({ name, type: 'INTEGER', ...o });
const real = (name: string, o: ColumnOptions = {}): ColumnDef => ({ name, type: 'REAL', ...o });
const id = (): ColumnDef => text('id', { primaryKey: true });
const cascade = (column: string, table: string): ForeignKeyDef => ({
  column,
  table,
  to: 'id',
  onDelete: 'CASCADE',
});
const notEmpty = (column: string) => `${column} IS NOT NULL AND ${column} != ''`;

/** Tables in the order the open creates them; `email_ingest` last (created by its own step). */
export const TABLES: readonly TableDef[] = [
  {
    name: 'project_meta',
    columns: [id(), text('name'), int('created_at'), int('updated_at'), int('deleted_at')],
  },
  {
    name: 'properties',
    columns: [
      id(),
      text('name'),
      text('description'),
      text('color'),
      int('created_at'),
      int('updated_at'),
      text('project_id'),
      int('is_active', { default: '1' }),
      text('timezone', { default: "'Europe/Madrid'" }),
      text('currency', { default: "'EUR'" }),
      int('web_calendar_enabled', { default: '0' }),
      text('public_token'),
      text('allowed_origins_json'),
      int('show_prices', { default: '0' }),
      int('max_range_days', { default: '365' }),
      int('last_published_at'),
      text('location'),
      text('logo'),
      text('phone'),
      text('email'),
      int('deleted_at'),
    ],
  },
  {
    name: 'apartments',
    columns: [
      id(),
      text('property_id'),
      text('name'),
      text('color'),
      int('created_at'),
      int('updated_at'),
      text('project_id'),
      int('is_active', { default: '1' }),
      int('deleted_at'),
      text('ical_export_token'),
      text('ical_out_url'),
      int('ical_last_publish'),
      int('ical_event_count'),
      real('public_base_price'),
      text('currency', { default: "'EUR'" }),
    ],
  },
  {
    name: 'settings',
    columns: [text('key', { primaryKey: true }), text('value'), int('updated_at')],
  },
  {
    name: 'travelers',
    columns: [
      id(),
      text('nombre'),
      text('apellidos'),
      text('tipo_documento'),
      text('documento'),
      text('fecha_nacimiento'),
      text('telefono'),
      text('email'),
      text('nacionalidad'),
      text('provincia'),
      text('cp'),
      text('localidad'),
      text('direccion'),
      int('created_at'),
      int('updated_at'),
      text('project_id'),
      text('traveler_key'),
      int('needs_document', { default: '0' }),
      int('total_stays', { default: '0' }),
      text('last_checkout'),
    ],
  },
  {
    name: 'calendar_events',
    columns: [
      id(),
      text('connection_id'),
      text('external_uid'),
      text('property_id'),
      text('apartment_id'),
      text('start_date'),
      text('end_date'),
      text('status'),
      text('summary'),
      text('description'),
      text('raw_data'),
      int('created_at'),
      int('updated_at'),
      text('booking_id'),
      text('project_id'),
      text('ical_uid'),
      text('event_kind', { default: "'BOOKING'" }),
      text('event_state', { default: "'confirmed'" }),
      text('source_type'),
      real('confidence'),
    ],
  },
  {
    name: 'bookings',
    columns: [
      id(),
      text('property_id'),
      text('apartment_id'),
      text('traveler_id'),
      text('check_in'),
      text('check_out'),
      text('status'),
      real('total_price'),
      int('guests', { default: '1' }),
      text('source'),
      text('external_ref'),
      int('created_at'),
      int('updated_at'),
      int('conflict_detected', { default: '0' }),
      text('linked_event_id'),
      text('rate_plan_id'),
      text('summary'),
      text('guest_name'),
      text('booking_key'),
      text('project_id'),
      text('ota'),
      text('locator'),
      text('field_sources'),
      int('deleted_at'),
      int('pax_total'),
      int('pax_adults'),
      int('pax_children'),
      int('pax_infants'),
      text('event_kind'),
      text('event_origin'),
      text('event_state'),
      text('connection_id'),
      text('ical_uid'),
      text('raw_summary'),
      text('raw_description'),
      text('payments_json'),
      text('provisional_id'),
      text('enrichment_status'),
      text('policy_snapshot'),
      int('deposit_paid_at'),
      int('remaining_paid_at'),
      text('payment_status'),
      text('payment_notes'),
      int('needs_details', { default: '0' }),
    ],
  },
  {
    name: 'web_sites',
    columns: [
      id(),
      text('property_id'),
      text('name'),
      text('subdomain'),
      text('template_slug'),
      text('plan_type'),
      text('primary_domain'),
      text('public_token'),
      int('is_published', { default: '0' }),
      text('theme_config'),
      text('seo_title'),
      text('seo_description'),
      text('sections_json'),
      text('booking_config'),
      text('property_ids_json'),
      text('allowed_origins_json'),
      text('features_json'),
      text('config_json'),
      text('slug'),
      int('created_at'),
      int('updated_at'),
      int('deleted_at'),
    ],
  },
  {
    name: 'media_assets',
    columns: [
      id(),
      text('site_id'),
      text('filename'),
      text('mime_type'),
      int('size'),
      text('data_base64'),
      int('width'),
      int('height'),
      int('created_at'),
    ],
  },
  {
    name: 'stays',
    columns: [
      id(),
      text('traveler_id'),
      text('apartment_id'),
      text('check_in'),
      text('check_out'),
      text('source'),
      text('import_batch_id'),
      int('created_at'),
      text('project_id'),
    ],
  },
  {
    name: 'accounting_movements',
    columns: [
      id(),
      text('date'),
      text('type'),
      text('category'),
      text('concept'),
      text('apartment_id'),
      text('reservation_id'),
      text('traveler_id'),
      text('platform'),
      text('supplier'),
      real('amount_gross'),
      real('commission'),
      real('vat'),
      real('amount_net'),
      text('payment_method'),
      text('accounting_bucket'),
      text('import_hash'),
      text('import_batch_id'),
      text('receipt_blob'),
      int('created_at'),
      int('updated_at'),
      text('movement_key'),
      text('project_id'),
      text('property_id'),
      text('check_in'),
      text('check_out'),
      int('guests'),
      int('pax_adults'),
      int('pax_children'),
      int('pax_infants'),
      text('payment_id'),
      text('source_event_type'),
      text('event_state'),
      text('ical_uid'),
      text('connection_id'),
      text('raw_summary'),
      text('raw_description'),
      int('deleted_at'),
    ],
  },
  {
    name: 'cleaning_templates',
    columns: [id(), text('property_id'), text('title'), text('items_json'), int('created_at')],
  },
  {
    name: 'cleaning_tasks',
    columns: [
      id(),
      text('apartment_id'),
      text('booking_id'),
      text('due_date'),
      text('status'),
      text('assigned_to'),
      text('notes'),
      text('checklist_state_json'),
      int('completed_at'),
      text('signature_name'),
      int('created_at'),
      int('updated_at'),
    ],
  },
  {
    name: 'cleaning_task_photos',
    columns: [id(), text('task_id'), text('media_id'), int('created_at')],
  },
  {
    name: 'maintenance_issues',
    columns: [
      id(),
      text('apartment_id', { notNull: true }),
      text('title'),
      text('description'),
      text('priority'),
      text('status'),
      int('created_at'),
      text('created_by'),
      text('assigned_to'),
      int('resolved_at'),
      text('resolution_notes'),
      text('signature_name'),
      text('photos_json'),
    ],
  },
  {
    name: 'maintenance_photos',
    columns: [id(), text('issue_id'), text('media_id'), int('created_at')],
  },
  {
    name: 'fiscal_profile',
    columns: [
      int('id', { primaryKey: true, check: 'id = 1' }),
      text('tipo_fiscal'),
      text('nombre_razon_social'),
      text('nif_cif'),
      text('domicilio_fiscal'),
      text('provincia'),
      text('email'),
      text('telefono'),
      text('regimen_iva'),
      real('iva_defecto'),
    ],
  },
  {
    name: 'user_settings',
    columns: [
      text('id', { primaryKey: true, default: "'default'" }),
      text('business_name'),
      text('business_description'),
      text('fiscal_name'),
      text('fiscal_id'),
      text('fiscal_type'),
      text('fiscal_address'),
      text('fiscal_city'),
      text('fiscal_postal_code'),
      text('fiscal_country', { default: "'España'" }),
      text('owners_json'),
      text('contact_email'),
      text('accountant_email'),
      text('technical_channel_email'),
      text('contact_phone'),
      text('contact_website'),
      text('social_instagram'),
      text('social_facebook'),
      text('social_tiktok'),
      text('social_x'),
      text('social_youtube'),
      text('default_currency', { default: "'EUR'" }),
      text('default_timezone', { default: "'Europe/Madrid'" }),
      text('date_format', { default: "'DD/MM/YYYY'" }),
      text('personal_email'),
      text('technical_reservations_email'),
      int('allow_manual_completion', { default: '1' }),
      int('enable_minimal_bookings_from_ical', { default: '0' }),
      int('require_details_to_close', { default: '0' }),
      int('hold_minutes', { default: '15' }),
      text('email_outgoing_from'),
      text('smtp_host'),
      int('smtp_port'),
      text('smtp_user'),
      text('smtp_pass'),
      int('smtp_secure', { default: '0' }),
      text('marketing_send_mode', { default: "'manual'" }),
      real('ui_scale', { default: '1.0' }),
      text('cloudflare_worker_url'),
      text('cloudflare_admin_api_key'),
      text('webdav_url'),
      text('webdav_user'),
      text('webdav_pass'),
      int('webdav_sync_enabled', { default: '0' }),
      int('created_at'),
      int('updated_at'),
    ],
  },
  {
    name: 'booking_policies',
    columns: [
      id(),
      text('scope_type'),
      text('scope_id'),
      text('currency', { default: "'EUR'" }),
      text('payment_mode'),
      text('deposit_type'),
      real('deposit_value'),
      text('deposit_due'),
      text('remaining_due'),
      text('accepted_methods'),
      int('require_security_deposit'),
      real('security_deposit_amount'),
      text('security_deposit_method'),
      text('cancellation_policy_type'),
      text('cancellation_rules'),
      text('no_show_policy'),
      int('created_at'),
      int('updated_at'),
    ],
    uniques: [['scope_type', 'scope_id']],
  },
  {
    name: 'marketing_templates',
    columns: [id(), text('name'), text('subject'), text('body'), int('created_at')],
  },
  {
    name: 'marketing_email_templates',
    columns: [id(), text('name'), text('template_spec_json'), int('created_at'), int('updated_at')],
  },
  {
    name: 'marketing_email_logs',
    columns: [
      id(),
      text('campaign_id'),
      text('to_email'),
      text('status'),
      text('error_message'),
      int('created_at'),
      text('project_id'),
    ],
  },
  {
    name: 'marketing_campaigns',
    columns: [
      id(),
      text('type'),
      text('name'),
      text('automation_level'),
      text('template_id'),
      text('email_template_id'),
      int('enabled'),
      text('config_json'),
      int('created_at'),
      text('project_id'),
    ],
  },
  {
    name: 'coupons',
    columns: [
      id(),
      text('code'),
      text('discount_type'),
      real('discount_value'),
      text('expiration_date'),
      text('status'),
      int('created_at'),
      text('project_id'),
    ],
  },
  {
    name: 'registry_units',
    columns: [
      id(),
      text('apartment_id'),
      text('referencia_catastral'),
      text('licencia_turistica'),
      text('identificador_registral'),
      text('direccion_completa'),
      text('municipio'),
      text('provincia'),
      text('codigo_postal'),
      text('titularidad'),
      text('estado_tramitacion'),
      text('numero_registro_oficial'),
      text('fecha_solicitud'),
      text('fecha_resolucion'),
      text('notas_internas'),
      int('updated_at'),
    ],
    foreignKeys: [cascade('apartment_id', 'apartments')],
  },
  {
    name: 'registry_presentations',
    columns: [
      id(),
      text('registry_unit_id'),
      text('tipo_tramite'),
      int('ejercicio_fiscal'),
      text('fecha_presentacion'),
      text('estado'),
      text('csv_acuse'),
      text('xbrl_blob'),
      text('observaciones'),
      int('created_at'),
    ],
  },
  {
    name: 'websites',
    columns: [
      id(),
      text('name'),
      text('subdomain'),
      text('custom_domain'),
      text('status'),
      text('theme_config'),
      text('seo_title'),
      text('seo_description'),
      text('sections_json'),
      text('booking_config'),
      text('property_ids_json'),
      int('created_at'),
      int('updated_at'),
    ],
  },
  {
    name: 'communication_accounts',
    columns: [
      id(),
      text('name'),
      text('type'),
      text('property_id'),
      text('config_json'),
      int('is_active'),
      int('created_at'),
    ],
  },
  {
    name: 'conversations',
    columns: [
      id(),
      text('traveler_id', { notNull: true }),
      text('booking_id'),
      text('property_id'),
      text('subject'),
      text('status', { default: "'OPEN'" }),
      int('last_message_at'),
      text('last_message_preview'),
      int('unread_count', { default: '0' }),
      text('tags_json'),
      int('created_at'),
      int('updated_at'),
      text('last_message_direction'),
    ],
    foreignKeys: [cascade('traveler_id', 'travelers')],
  },
  {
    name: 'messages',
    columns: [
      id(),
      text('conversation_id', { notNull: true }),
      text('account_id'),
      text('external_id'),
      text('direction'),
      text('channel'),
      text('status'),
      text('body'),
      text('content_type', { default: "'text/plain'" }),
      text('error_message'),
      text('metadata_json'),
      int('created_at'),
      int('scheduled_at'),
      int('sent_at'),
      int('read_at'),
      int('retry_count', { default: '0' }),
      int('last_attempt_at', { default: '0' }),
    ],
    foreignKeys: [cascade('conversation_id', 'conversations')],
  },
  {
    name: 'message_attachments',
    columns: [
      id(),
      text('message_id', { notNull: true }),
      text('file_name'),
      text('file_type'),
      int('file_size'),
      text('local_path'),
      int('created_at'),
    ],
    foreignKeys: [cascade('message_id', 'messages')],
  },
  {
    name: 'ai_personas',
    columns: [id(), text('name'), text('system_instruction'), int('is_active'), int('created_at')],
  },
  {
    name: 'ai_facts',
    columns: [
      id(),
      text('property_id'),
      text('apartment_id'),
      text('category'),
      text('key'),
      text('value'),
      int('is_internal', { default: '0' }),
      int('updated_at'),
    ],
    foreignKeys: [cascade('property_id', 'properties')],
  },
  {
    name: 'ai_audit_logs',
    columns: [
      id(),
      text('conversation_id'),
      text('input_context_hash'),
      text('suggested_response'),
      text('user_action'),
      int('final_text_length'),
      int('latency_ms'),
      int('created_at'),
    ],
  },
  {
    name: 'channel_connections',
    columns: [
      id(),
      text('apartment_id'),
      text('channel_name'),
      text('alias'),
      text('ical_url'),
      int('last_sync'),
      text('last_status'),
      text('sync_log'),
      int('created_at'),
      text('connection_type', { default: "'ICAL'" }),
      int('priority', { default: '0' }),
      text('content_hash'),
      int('enabled', { default: '1' }),
      text('http_etag'),
      text('http_last_modified'),
      int('force_direct', { default: '0' }),
    ],
    foreignKeys: [cascade('apartment_id', 'apartments')],
  },
  // What each apartment's rows were when its last reconciliation ended: kept with the data
  // and dropped by the open's temporary triggers whenever one of its rows is written.
  { name: 'channel_reconcile_marks', columns: [id(), text('mark'), int('conflicts')] },
  {
    name: 'pricing_rule_sets',
    columns: [
      id(),
      text('unit_id', { notNull: true }),
      text('status', { default: "'draft'" }),
      int('version', { default: '1' }),
      text('hash'),
      int('created_at'),
      int('updated_at'),
      text('rate_plan_id'),
    ],
    foreignKeys: [cascade('unit_id', 'apartments')],
  },
  {
    name: 'pricing_rules',
    columns: [
      id(),
      text('rule_set_id', { notNull: true }),
      text('type'),
      int('priority'),
      text('payload'),
      int('enabled', { default: '1' }),
      int('updated_at'),
    ],
    foreignKeys: [cascade('rule_set_id', 'pricing_rule_sets')],
  },
  {
    name: 'bookings_price_snapshot',
    columns: [text('booking_id', { primaryKey: true }), text('snapshot_json'), int('created_at')],
    foreignKeys: [{ column: 'booking_id', table: 'bookings', to: 'id', onDelete: 'CASCADE' }],
  },
  {
    name: 'cancellation_policies',
    columns: [
      id(),
      text('property_id', { notNull: true }),
      text('name', { notNull: true }),
      text('type', { notNull: true }),
      text('rules_json', { notNull: true }),
      int('created_at'),
      int('updated_at'),
    ],
    foreignKeys: [cascade('property_id', 'properties')],
  },
  {
    name: 'rate_plans',
    columns: [
      id(),
      text('apartment_id', { notNull: true }),
      text('cancellation_policy_id', { notNull: true }),
      text('name', { notNull: true }),
      int('is_active', { default: '1' }),
      text('price_modifier_type', { notNull: true }),
      real('price_modifier_value', { default: '0' }),
      int('created_at'),
      int('updated_at'),
    ],
    foreignKeys: [
      cascade('apartment_id', 'apartments'),
      { column: 'cancellation_policy_id', table: 'cancellation_policies', to: 'id' },
    ],
  },
  {
    name: 'pricing_modifiers',
    columns: [
      id(),
      text('property_id', { notNull: true }),
      text('unit_id'),
      text('rate_plan_id'),
      text('type', { notNull: true }),
      text('condition_json', { notNull: true }),
      text('apply_json', { notNull: true }),
      int('enabled', { default: '1' }),
      int('priority', { default: '50' }),
      int('created_at'),
      int('updated_at'),
    ],
    foreignKeys: [cascade('property_id', 'properties')],
  },
  {
    name: 'fees',
    columns: [
      id(),
      text('property_id', { notNull: true }),
      text('name', { notNull: true }),
      text('type', { notNull: true }),
      text('charge_mode', { notNull: true }),
      int('amount_cents', { notNull: true }),
      real('vat_percent', { default: '0' }),
      int('enabled', { default: '1' }),
      int('created_at'),
      int('updated_at'),
    ],
    foreignKeys: [cascade('property_id', 'properties')],
  },
  {
    name: 'booking_locators',
    columns: [text('booking_id', { primaryKey: true }), text('locator', { unique: true }), int('created_at')],
  },
  {
    name: 'checkin_tokens',
    columns: [text('booking_id', { primaryKey: true }), text('token', { unique: true }), int('created_at')],
  },
  {
    name: 'checkin_requests',
    columns: [
      id(),
      text('booking_id'),
      text('status'),
      text('locator'),
      text('token'),
      int('sent_at'),
      int('completed_at'),
      int('created_at'),
      text('project_id'),
    ],
  },
  {
    name: 'apartment_pricing_defaults',
    columns: [
      text('apartment_id', { primaryKey: true }),
      text('currency', { default: "'EUR'" }),
      real('base_price'),
      int('default_min_nights', { default: '1' }),
      text('short_stay_mode', { default: "'ALLOWED'" }),
      text('surcharge_type', { default: "'PERCENT'" }),
      real('surcharge_value', { default: '0' }),
    ],
  },
  {
    name: 'apartment_nightly_rates',
    columns: [
      text('apartment_id'),
      text('date'),
      real('price'),
      int('min_nights'),
      text('short_stay_mode'),
      text('surcharge_type'),
      real('surcharge_value'),
    ],
    uniques: [['apartment_id', 'date']],
  },
  {
    name: 'email_ingest',
    createdBy: 'emailIntake',
    columns: [
      id(),
      text('provider'),
      text('message_id'),
      text('gmail_message_id'),
      text('received_at'),
      text('from_addr'),
      text('subject'),
      text('body_text'),
      text('body_html'),
      text('raw_links_json'),
      text('parsed_json'),
      text('status'),
      text('error_message'),
      int('created_at'),
    ],
  },
];

/**
 * Columns that exist only once a feature step has run; never created with their table by
 * the open (the legacy site table gains them at the first e-mail intake).
 */
export const FEATURE_STEP_COLUMNS: Readonly<Record<string, readonly ColumnDef[]>> = {
  websites: [int('last_exported_at'), text('last_export_hash'), text('publish_notes')],
};

export const INDEXES: readonly IndexDef[] = [
  // Plain indexes, in the order the schema step creates them.
  { name: 'idx_calendar_connection', table: 'calendar_events', columns: ['connection_id'], step: 'plain' },
  {
    name: 'idx_calendar_dates',
    table: 'calendar_events',
    columns: ['start_date', 'end_date'],
    step: 'plain',
  },
  {
    name: 'idx_calendar_events_dates',
    table: 'calendar_events',
    columns: ['start_date', 'end_date'],
    step: 'plain',
  },
  { name: 'idx_calendar_events_apt', table: 'calendar_events', columns: ['apartment_id'], step: 'plain' },
  { name: 'idx_websites_subdomain', table: 'web_sites', columns: ['subdomain'], unique: true, step: 'plain' },
  { name: 'idx_cleaning_tasks_date', table: 'cleaning_tasks', columns: ['due_date'], step: 'plain' },
  { name: 'idx_cleaning_tasks_apt', table: 'cleaning_tasks', columns: ['apartment_id'], step: 'plain' },
  { name: 'idx_maintenance_status', table: 'maintenance_issues', columns: ['status'], step: 'plain' },
  { name: 'idx_maintenance_apt', table: 'maintenance_issues', columns: ['apartment_id'], step: 'plain' },
  {
    name: 'idx_conversations_last_msg',
    table: 'conversations',
    columns: ['last_message_at DESC'],
    step: 'plain',
  },
  { name: 'idx_messages_conversation', table: 'messages', columns: ['conversation_id'], step: 'plain' },
  { name: 'idx_messages_status', table: 'messages', columns: ['status'], step: 'plain' },
  // Covers the booking counts of every save: movements grouped by reservation, in order.
  {
    name: 'idx_movements_reservation',
    table: 'accounting_movements',
    columns: ['reservation_id', 'project_id', 'event_state'],
    step: 'plain',
  },
  { name: 'idx_ai_facts_prop', table: 'ai_facts', columns: ['property_id'], step: 'plain' },
  { name: 'idx_ai_facts_apt', table: 'ai_facts', columns: ['apartment_id'], step: 'plain' },
  {
    name: 'idx_pricing_sets_unit_status',
    table: 'pricing_rule_sets',
    columns: ['unit_id', 'status'],
    step: 'plain',
  },
  { name: 'idx_cancellation_prop', table: 'cancellation_policies', columns: ['property_id'], step: 'plain' },
  { name: 'idx_rate_plans_apt', table: 'rate_plans', columns: ['apartment_id'], step: 'plain' },
  {
    name: 'idx_pricing_modifiers_scope',
    table: 'pricing_modifiers',
    columns: ['property_id', 'unit_id', 'rate_plan_id'],
    step: 'plain',
  },
  { name: 'idx_fees_property', table: 'fees', columns: ['property_id'], step: 'plain' },
  { name: 'idx_checkin_requests_booking', table: 'checkin_requests', columns: ['booking_id'], step: 'plain' },
  {
    name: 'idx_nightly_rates_apt',
    table: 'apartment_nightly_rates',
    columns: ['apartment_id'],
    step: 'plain',
  },
  // A campaign's send history, newest first.
  {
    name: 'idx_marketing_logs_campaign',
    table: 'marketing_email_logs',
    columns: ['project_id', 'campaign_id', 'created_at'],
    step: 'plain',
  },

  // A project's stay history by check-in (the guest directory).
  { name: 'idx_stays_project_check_in', table: 'stays', columns: ['project_id', 'check_in'], step: 'plain' },

  // The unique-key step, tried in this order in one attempt.
  {
    name: 'idx_bookings_project_booking_key',
    table: 'bookings',
    columns: ['project_id', 'booking_key'],
    unique: true,
    where: notEmpty('booking_key'),
    step: 'uniqueKey',
  },
  {
    name: 'idx_movements_project_movement_key',
    table: 'accounting_movements',
    columns: ['project_id', 'movement_key'],
    unique: true,
    where: notEmpty('movement_key'),
    step: 'uniqueKey',
  },
  // Deliberately not unique: the same stay may legitimately arrive from two platforms (or from
  // our own feed coming back); both rows must exist so the conflict can be flagged.
  {
    name: 'idx_booking_stay_unique',
    table: 'bookings',
    columns: ['project_id', 'apartment_id', 'check_in', 'check_out'],
    step: 'uniqueKey',
  },
  {
    name: 'idx_ical_events_unique',
    table: 'calendar_events',
    columns: ['project_id', 'connection_id', 'ical_uid'],
    unique: true,
    where: notEmpty('ical_uid'),
    step: 'uniqueKey',
  },
  {
    name: 'idx_traveler_key_unique',
    table: 'travelers',
    columns: ['project_id', 'traveler_key'],
    unique: true,
    where: notEmpty('traveler_key'),
    step: 'uniqueKey',
  },
  // The proposals among the bookings, newest first (the reconciliation reads them per apartment).
  {
    name: 'idx_bookings_proposals',
    table: 'bookings',
    columns: ['created_at'],
    where: `(${notEmpty('provisional_id')}) OR (${notEmpty('policy_snapshot')})`,
    step: 'uniqueKey',
  },
  // Bookings by outside reference (a movement keyed by one finds its row), and by stay dates
  // (the calendar's range, the day's departures).
  {
    name: 'idx_bookings_external_ref',
    table: 'bookings',
    columns: ['external_ref'],
    where: notEmpty('external_ref'),
    step: 'uniqueKey',
  },
  {
    name: 'idx_bookings_stay_dates',
    table: 'bookings',
    columns: ['check_out', 'check_in'],
    step: 'uniqueKey',
  },

  // The e-mail intake step.
  {
    name: 'idx_email_ingest_gmail',
    table: 'email_ingest',
    columns: ['gmail_message_id'],
    unique: true,
    step: 'emailIntake',
  },
  { name: 'idx_email_ingest_provider', table: 'email_ingest', columns: ['provider'], step: 'emailIntake' },
];

const byName = new Map(TABLES.map((t) => [t.name, t]));

export function tableDef(name: string): TableDef {
  const def = byName.get(name);
  if (!def) throw new Error(`Unknown table: ${name}`);
  return def;
}

export function isKnownTable(name: string): boolean {
  return byName.has(name);
}

export function columnDef(table: string, column: string): ColumnDef {
  const def = tableDef(table).columns.find((c) => c.name === column);
  if (!def) throw new Error(`Unknown column ${column} in table ${table}`);
  return def;
}

/** The tables every open creates (all but the feature-step ones), in creation order. */
export const OPEN_TABLES: readonly TableDef[] = TABLES.filter((t) => !t.createdBy);

/** Tables whose rows carry the owning project's id. */
export const PROJECT_SCOPED_TABLES: readonly string[] = TABLES.filter((t) =>
  t.columns.some((c) => c.name === 'project_id'),
).map((t) => t.name);
