-- The journal's ledger index: every item by account and day, so that an account's ledger
-- of a month is one range of the key. Statement triggers on the journal keep it, whoever
-- writes the journal (posting, a COPY, a correction). Idempotent: a book made before it
-- gets it, filled from its journal, when a client that may write opens it.

CREATE TABLE IF NOT EXISTS velor_fis.razao_conta(
  codigo_conta_contabil bigint NOT NULL,
  data timestamp(0) NOT NULL,
  id_item_lancamento_contabil bigint NOT NULL,
  PRIMARY KEY(codigo_conta_contabil, data, id_item_lancamento_contabil));
GRANT SELECT, INSERT, UPDATE, DELETE ON velor_fis.razao_conta TO velor_user;

CREATE OR REPLACE FUNCTION velor_fis.razao_conta_itens() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('DELETE', 'UPDATE') THEN
    DELETE FROM velor_fis.razao_conta r
     USING itens_antigos o
     WHERE r.codigo_conta_contabil = o.codigo_conta_contabil
       AND r.id_item_lancamento_contabil = o.id_item_lancamento_contabil;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO velor_fis.razao_conta(codigo_conta_contabil, data, id_item_lancamento_contabil)
    SELECT n.codigo_conta_contabil, l.data, n.id_item_lancamento_contabil
      FROM itens_novos n
      JOIN velor_fis.lancamento_contabil l ON l.id_lancamento_contabil = n.id_lancamento_contabil;
  END IF;
  RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION velor_fis.razao_conta_data() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  UPDATE velor_fis.razao_conta r
     SET data = n.data
    FROM lancamentos_novos n
    JOIN velor_fis.item_lancamento_contabil i ON i.id_lancamento_contabil = n.id_lancamento_contabil
   WHERE r.codigo_conta_contabil = i.codigo_conta_contabil
     AND r.id_item_lancamento_contabil = i.id_item_lancamento_contabil
     AND r.data IS DISTINCT FROM n.data;
  RETURN NULL;
END
$$;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'razao_conta_ins') THEN
    CREATE TRIGGER razao_conta_ins AFTER INSERT ON velor_fis.item_lancamento_contabil
      REFERENCING NEW TABLE AS itens_novos
      FOR EACH STATEMENT EXECUTE FUNCTION velor_fis.razao_conta_itens();
    CREATE TRIGGER razao_conta_del AFTER DELETE ON velor_fis.item_lancamento_contabil
      REFERENCING OLD TABLE AS itens_antigos
      FOR EACH STATEMENT EXECUTE FUNCTION velor_fis.razao_conta_itens();
    CREATE TRIGGER razao_conta_upd AFTER UPDATE ON velor_fis.item_lancamento_contabil
      REFERENCING OLD TABLE AS itens_antigos NEW TABLE AS itens_novos
      FOR EACH STATEMENT EXECUTE FUNCTION velor_fis.razao_conta_itens();
    CREATE TRIGGER razao_conta_data AFTER UPDATE ON velor_fis.lancamento_contabil
      REFERENCING NEW TABLE AS lancamentos_novos
      FOR EACH STATEMENT EXECUTE FUNCTION velor_fis.razao_conta_data();
  END IF;
END
$$;

INSERT INTO velor_fis.razao_conta(codigo_conta_contabil, data, id_item_lancamento_contabil)
SELECT i.codigo_conta_contabil, l.data, i.id_item_lancamento_contabil
  FROM velor_fis.item_lancamento_contabil i
  JOIN velor_fis.lancamento_contabil l ON l.id_lancamento_contabil = i.id_lancamento_contabil
ON CONFLICT DO NOTHING;
